#ifndef DEMO_KEYS_KEY_HPP
#define DEMO_KEYS_KEY_HPP

// One key press, however the terminal or the console encoded it: which key, and the modifiers
// held with it. Every decoder produces this value, and one function (pc_code(), pc_keys.hpp) maps
// it to the codes read_key() returns, so that a key gives the same code whatever its encoding.

#include <cstdint>

namespace demo {

// The keys that have a name of their own. A key that types a printable character, or a control
// character that no named key sends, is KeyName::character.
// clang-format off
enum class KeyName : std::uint8_t {
  character,
  escape, enter, tab, backspace,
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
  home, up, page_up, left, center, right, end, down, page_down, insert, del,
  keypad_divide, keypad_multiply, keypad_minus, keypad_plus, keypad_enter,
};
// clang-format on

// The modifiers the PC keyboard knows, as bit flags in the order of the xterm modifier parameter
// (its value minus 1). Meta, Super, Hyper and the lock states, which terminals may report too,
// are dropped: the PC has no codes for them, and a key pressed with them is the key without.
enum class Modifier : std::uint8_t { shift = 1, alt = 2, ctrl = 4 };

class Modifiers {
 public:
  constexpr Modifiers() noexcept = default;
  // A single modifier converts, so that Modifier::ctrl | Modifier::shift reads as it says.
  constexpr Modifiers(Modifier modifier) noexcept : bits(static_cast<std::uint8_t>(modifier)) {}

  // The Shift, Alt and Ctrl bits of an xterm or kitty modifier parameter: 1 + the bits, 1 or no
  // parameter for none.
  [[nodiscard]] static constexpr Modifiers from_parameter(std::uint32_t parameter) noexcept {
    Modifiers modifiers;
    if (parameter >= 2) {
      modifiers.bits = static_cast<std::uint8_t>((parameter - 1) & all_bits);
    }
    return modifiers;
  }

  [[nodiscard]] constexpr bool has(Modifier modifier) const noexcept {
    return (bits & static_cast<std::uint8_t>(modifier)) != 0;
  }
  [[nodiscard]] constexpr bool none() const noexcept { return bits == 0; }

  constexpr Modifiers operator|(Modifiers other) const noexcept {
    Modifiers both;
    both.bits = static_cast<std::uint8_t>(bits | other.bits);
    return both;
  }
  constexpr bool operator==(const Modifiers&) const noexcept = default;

 private:
  static constexpr std::uint8_t all_bits = 7;
  std::uint8_t bits = 0;
};

constexpr Modifiers operator|(Modifier left, Modifier right) noexcept {
  return Modifiers(left) | right;
}

struct Key {
  KeyName name = KeyName::character;
  char32_t character = 0;  // for KeyName::character: the character typed, before Ctrl and Shift
  Modifiers modifiers{};
  constexpr bool operator==(const Key&) const noexcept = default;
};

}  // namespace demo

#endif  // DEMO_KEYS_KEY_HPP
