#include "demo/console_key_decoder.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "demo/pc_keys.hpp"

namespace demo {
namespace {

using namespace console;

// ---------------------------------------------------------------------------------------------
// Answers

constexpr ConsoleDecoded no_key(char16_t high_surrogate) noexcept {
  return {.is_key = false, .code = 0, .held = 0, .high_surrogate = high_surrogate};
}

constexpr ConsoleDecoded character(char32_t code) noexcept {
  return {.is_key = true, .code = static_cast<int>(code), .held = 0, .high_surrogate = 0};
}

// A key without a character; one whose combination has no PC code is no key press at all.
constexpr ConsoleDecoded special(std::uint8_t scan) noexcept {
  if (scan == 0) {
    return no_key(0);
  }
  return {.is_key = true, .code = 0, .held = scan, .high_surrogate = 0};
}

// ---------------------------------------------------------------------------------------------
// Keys and modifiers

constexpr Modifiers modifiers_of(std::uint32_t control_keys) noexcept {
  Modifiers modifiers = 0;
  if ((control_keys & shift_pressed) != 0) {
    modifiers |= shift;
  }
  if ((control_keys & (left_alt_pressed | right_alt_pressed)) != 0) {
    modifiers |= alt;
  }
  if ((control_keys & (left_ctrl_pressed | right_ctrl_pressed)) != 0) {
    modifiers |= ctrl;
  }
  return modifiers;
}

struct VirtualKey {
  std::uint16_t virtual_key;
  SpecialKey key;
};

// The cursor and editing keys. The grey keys and the keypad with Num Lock off have the same
// virtual-key codes (the grey ones carry ENHANCED_KEY), and the same PC codes.
inline constexpr std::array<VirtualKey, 11> editing_keys{{
    {vk_home, SpecialKey::home},
    {vk_up, SpecialKey::up},
    {vk_prior, SpecialKey::page_up},
    {vk_left, SpecialKey::left},
    {vk_clear, SpecialKey::center},
    {vk_right, SpecialKey::right},
    {vk_end, SpecialKey::end},
    {vk_down, SpecialKey::down},
    {vk_next, SpecialKey::page_down},
    {vk_insert, SpecialKey::insert},
    {vk_delete, SpecialKey::del},
}};

// F1..F12 have consecutive virtual-key codes, as they have consecutive SpecialKeys.
static_assert(vk_f12 - vk_f1 ==
              static_cast<int>(SpecialKey::f12) - static_cast<int>(SpecialKey::f1));

// The key without a character that `virtual_key` names, if it has PC codes (Tab does only with a
// modifier, and is decided with the characters, since it types 9).
constexpr std::optional<SpecialKey> special_key_of(std::uint16_t virtual_key) noexcept {
  if (virtual_key >= vk_f1 && virtual_key <= vk_f12) {
    return static_cast<SpecialKey>(static_cast<int>(SpecialKey::f1) + (virtual_key - vk_f1));
  }
  const auto* row =
      std::find_if(editing_keys.begin(), editing_keys.end(),
                   [virtual_key](const VirtualKey& key) { return key.virtual_key == virtual_key; });
  if (row == editing_keys.end()) {
    return std::nullopt;
  }
  return row->key;
}

// The keypad's digit keys as they are without Num Lock, 0 to 9.
inline constexpr std::array<std::uint16_t, 10> keypad_digit_keys{
    vk_insert, vk_end, vk_down, vk_next, vk_left, vk_clear, vk_right, vk_home, vk_up, vk_prior,
};

// Whether the record is a digit of an Alt+keypad character code: a keypad digit key, with Num
// Lock on or off (so not a grey key, which carries ENHANCED_KEY), pressed with Alt. The console
// composes the character itself and delivers it with the release of Alt, as the PC BIOS composes
// it; the digits are no keys of their own.
constexpr bool is_alt_keypad_digit(const ConsoleRecord& record) noexcept {
  if ((modifiers_of(record.control_keys) & alt) == 0) {
    return false;
  }
  const std::uint16_t key = record.virtual_key;
  if (key >= vk_numpad0 && key <= vk_numpad9) {
    return true;
  }
  const bool grey = (record.control_keys & enhanced_key) != 0;
  return !grey && std::find(keypad_digit_keys.begin(), keypad_digit_keys.end(), key) !=
                      keypad_digit_keys.end();
}

// ---------------------------------------------------------------------------------------------
// Characters

constexpr bool is_high_surrogate(char16_t unit) noexcept {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

constexpr bool is_low_surrogate(char16_t unit) noexcept {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

constexpr char32_t combine(char16_t high, char16_t low) noexcept {
  return 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10U) +
         (static_cast<char32_t>(low) - 0xDC00);
}

// A key press that typed `unit`: the character, or Alt's PC code for it.
constexpr ConsoleDecoded typed(const ConsoleRecord& record, Modifiers modifiers) noexcept {
  const char16_t unit = record.character;
  if (record.virtual_key == vk_tab && modifiers != 0) {
    return special(scan_code(SpecialKey::tab, modifiers));
  }
  // Right Alt with Ctrl is AltGr, and Windows takes any Ctrl+Alt as AltGr: a character typed with
  // both is the layout's third character of the key (@ on a German Q), never Alt with a key.
  if ((modifiers & alt) != 0 && (modifiers & ctrl) == 0) {
    if (const std::uint8_t scan = alt_scan_code(unit); scan != 0) {
      return special(scan);
    }
  }
  return character(unit);
}

// A record that carries a UTF-16 unit: a whole character, or one half of a surrogate pair.
constexpr ConsoleDecoded decode_unit(const ConsoleRecord& record, Modifiers modifiers,
                                     char16_t high_surrogate) noexcept {
  const char16_t unit = record.character;
  if (is_high_surrogate(unit)) {
    return no_key(unit);  // a second high half replaces a first that had no partner
  }
  if (is_low_surrogate(unit)) {
    return high_surrogate != 0 ? character(combine(high_surrogate, unit)) : no_key(0);
  }
  return typed(record, modifiers);
}

}  // namespace

ConsoleDecoded decode_console_record(const ConsoleRecord& record,
                                     char16_t high_surrogate) noexcept {
  if (record.event_type != key_event) {
    return no_key(high_surrogate);  // mouse, focus, menu and buffer-size events
  }
  if (!record.key_down) {
    // The release of Alt after an Alt+keypad code carries the composed character; every other
    // release is no key press.
    if (record.virtual_key == vk_menu && record.character != 0) {
      return decode_unit(record, 0, high_surrogate);
    }
    return no_key(high_surrogate);
  }
  if (is_alt_keypad_digit(record)) {
    return no_key(high_surrogate);
  }
  const Modifiers modifiers = modifiers_of(record.control_keys);
  if (record.character != 0) {
    return decode_unit(record, modifiers, high_surrogate);
  }
  if (const std::optional<SpecialKey> key = special_key_of(record.virtual_key)) {
    return special(scan_code(*key, modifiers));
  }
  if (record.virtual_key == vk_2 && (modifiers & ctrl) != 0 && (modifiers & alt) == 0) {
    return special(nul_code);  // Ctrl+2 and Ctrl+@ type NUL, which the console gives as 0
  }
  // Modifier and lock keys alone, and keys without a character that have no PC code.
  return no_key(high_surrogate);
}

}  // namespace demo
