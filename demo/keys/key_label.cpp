/*
 * Turns a Key into display text: modifier prefixes first, then a table name for a named key or a
 * rendering of the character itself. The constructor does all the work by appending pieces to a
 * fixed buffer, and append is the one place that writes the buffer and moves size, so pieces
 * appear in call order.
 */
#include "demo/keys/key_label.hpp"

#include <algorithm>
#include <cstdint>

namespace demo {
namespace {

// In the order of KeyName.
constexpr std::array<std::string_view, 33> key_names{
    "",         "Escape",   "Enter",    "Tab",      "Backspace",    "F1",      "F2",
    "F3",       "F4",       "F5",       "F6",       "F7",           "F8",      "F9",
    "F10",      "F11",      "F12",      "Home",     "Up",           "Page Up", "Left",
    "Keypad 5", "Right",    "End",      "Down",     "Page Down",    "Insert",  "Delete",
    "Keypad /", "Keypad *", "Keypad -", "Keypad +", "Keypad Enter",
};
// Checks the count alone, with keypad_enter as the last KeyName: swapped names would still
// compile.
static_assert(key_names.size() == static_cast<std::size_t>(KeyName::keypad_enter) + 1);

constexpr char hex_digit(std::uint32_t value) noexcept {
  constexpr std::string_view digits = "0123456789ABCDEF";
  return digits.at(value & 0xFU);
}

}  // namespace

// Index 0 is the empty name of KeyName::character. A value past keypad_enter makes at() throw,
// which ends the program because of noexcept.
std::string_view name_of(KeyName name) noexcept {
  return key_names.at(static_cast<std::size_t>(name));
}

KeyLabel::KeyLabel(const Key& key) noexcept {
  // Modifiers in the order Alt, Ctrl, Shift, the PC's ranking.
  if (key.modifiers.has(Modifier::alt)) {
    append("Alt+");
  }
  if (key.modifiers.has(Modifier::ctrl)) {
    append("Ctrl+");
  }
  if (key.modifiers.has(Modifier::shift)) {
    append("Shift+");
  }
  if (key.name != KeyName::character) {
    append(name_of(key.name));
    return;
  }
  const char32_t character = key.character;
  if (character == U' ') {
    append("Space");
  } else if (character > U' ' && character < 0x7F) {
    const char ascii = static_cast<char>(character);
    append(std::string_view(&ascii, 1));
  } else {
    // Beyond ASCII: the code point, and the character where it is one that can be shown.
    append("U+");
    int digits = 4;
    // Four digits at least, six at most. U+1F600 shifted right by 16 leaves 1, so a fifth digit is
    // added; shifted by 20 it leaves 0 and the loop stops.
    while (digits < 6 && (character >> (4U * static_cast<unsigned>(digits))) != 0) {
      ++digits;
    }
    for (int digit = digits - 1; digit >= 0; --digit) {
      const char hex = hex_digit(character >> (4U * static_cast<unsigned>(digit)));
      append(std::string_view(&hex, 1));
    }
    const bool control = character < 0xA0;  // C0, DEL and the C1 controls
    if (!control) {
      append(" ");
      append_utf8(character);
    }
  }
}

void KeyLabel::append(std::string_view piece) noexcept {
  // size never passes the capacity, so this can't wrap; a piece that doesn't fit is cut short.
  const std::size_t room = characters.size() - size;
  const std::size_t count = std::min(room, piece.size());
  std::copy_n(piece.begin(), count, characters.begin() + static_cast<std::ptrdiff_t>(size));
  size += count;
}

// Needs a character of at least 0x80, as there is no one-byte form; the constructor passes 0xA0
// and up. U+20AC gives 0xE2, 0x82, 0xAC.
void KeyLabel::append_utf8(char32_t character) noexcept {
  std::array<char, 4> bytes{};
  std::size_t length = 0;
  if (character < 0x800) {
    bytes.at(0) = static_cast<char>(0xC0U | (character >> 6U));
    length = 2;
  } else if (character < 0x10000) {
    bytes.at(0) = static_cast<char>(0xE0U | (character >> 12U));
    bytes.at(1) = static_cast<char>(0x80U | ((character >> 6U) & 0x3FU));
    length = 3;
  } else {
    bytes.at(0) = static_cast<char>(0xF0U | (character >> 18U));
    bytes.at(1) = static_cast<char>(0x80U | ((character >> 12U) & 0x3FU));
    bytes.at(2) = static_cast<char>(0x80U | ((character >> 6U) & 0x3FU));
    length = 4;
  }
  bytes.at(length - 1) = static_cast<char>(0x80U | (character & 0x3FU));
  append(std::string_view(bytes.data(), length));
}

}  // namespace demo
