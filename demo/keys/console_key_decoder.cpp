#include "demo/keys/console_key_decoder.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "demo/keys/pc_keys.hpp"

namespace demo {
namespace {

using namespace console;

// ---------------------------------------------------------------------------------------------
// Answers

constexpr ConsoleDecoded no_key(char16_t high_surrogate) noexcept {
  return {.is_key = false, .code = 0, .held = 0, .high_surrogate = high_surrogate};
}

// The codes of a key press; one whose combination has no PC code is no key press at all.
constexpr ConsoleDecoded pressed(const Key& key) noexcept {
  const PcCode code = pc_code(key);
  if (code.character == 0 && code.scan == 0) {
    return no_key(0);
  }
  return {.is_key = true,
          .code = static_cast<int>(code.character),
          .held = code.character == 0 ? code.scan : 0,
          .high_surrogate = 0};
}

// ---------------------------------------------------------------------------------------------
// Keys and modifiers

constexpr Modifiers modifiers_of(std::uint32_t control_keys) noexcept {
  Modifiers modifiers;
  if ((control_keys & shift_pressed) != 0) {
    modifiers = modifiers | Modifier::shift;
  }
  if ((control_keys & (left_alt_pressed | right_alt_pressed)) != 0) {
    modifiers = modifiers | Modifier::alt;
  }
  if ((control_keys & (left_ctrl_pressed | right_ctrl_pressed)) != 0) {
    modifiers = modifiers | Modifier::ctrl;
  }
  return modifiers;
}

struct VirtualKey {
  std::uint16_t virtual_key;
  KeyName key;
};

// The keys with a name of their own, with or without a character. The grey keys and the keypad
// with Num Lock off have the same virtual-key codes (the grey ones carry ENHANCED_KEY), and the
// same PC codes; Enter is the keypad's when it carries ENHANCED_KEY.
inline constexpr std::array<VirtualKey, 19> named_keys{{
    {vk_back, KeyName::backspace},
    {vk_tab, KeyName::tab},
    {vk_return, KeyName::enter},
    {vk_escape, KeyName::escape},
    {vk_home, KeyName::home},
    {vk_up, KeyName::up},
    {vk_prior, KeyName::page_up},
    {vk_left, KeyName::left},
    {vk_clear, KeyName::center},
    {vk_right, KeyName::right},
    {vk_end, KeyName::end},
    {vk_down, KeyName::down},
    {vk_next, KeyName::page_down},
    {vk_insert, KeyName::insert},
    {vk_delete, KeyName::del},
    {vk_multiply, KeyName::keypad_multiply},
    {vk_add, KeyName::keypad_plus},
    {vk_subtract, KeyName::keypad_minus},
    {vk_divide, KeyName::keypad_divide},
}};

// F1..F12 have consecutive virtual-key codes, as they have consecutive KeyNames.
static_assert(vk_f12 - vk_f1 == static_cast<int>(KeyName::f12) - static_cast<int>(KeyName::f1));

// The named key that the record's virtual-key code stands for, if any.
constexpr std::optional<KeyName> named_key_of(const ConsoleRecord& record) noexcept {
  const std::uint16_t virtual_key = record.virtual_key;
  if (virtual_key >= vk_f1 && virtual_key <= vk_f12) {
    return static_cast<KeyName>(static_cast<int>(KeyName::f1) + (virtual_key - vk_f1));
  }
  if (virtual_key == vk_return && (record.control_keys & enhanced_key) != 0) {
    return KeyName::keypad_enter;
  }
  const auto* row =
      std::find_if(named_keys.begin(), named_keys.end(),
                   [virtual_key](const VirtualKey& key) { return key.virtual_key == virtual_key; });
  if (row == named_keys.end()) {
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
  if (!modifiers_of(record.control_keys).has(Modifier::alt)) {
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

// A key press that typed a character. Right Alt with Ctrl is AltGr, and Windows takes any
// Ctrl+Alt as AltGr: a character typed with both is the layout's third character of the key
// (@ on a German Q), never Alt with a key.
constexpr Key typed_key(char32_t character, Modifiers modifiers) noexcept {
  if (modifiers.has(Modifier::alt) && modifiers.has(Modifier::ctrl)) {
    modifiers = {};
  }
  return {.name = KeyName::character, .character = character, .modifiers = modifiers};
}

// A record that carries a UTF-16 unit: a whole character, or one half of a surrogate pair.
constexpr ConsoleDecoded decode_unit(const ConsoleRecord& record, Modifiers modifiers,
                                     char16_t high_surrogate) noexcept {
  const char16_t unit = record.character;
  if (is_high_surrogate(unit)) {
    return no_key(unit);  // a second high half replaces a first that had no partner
  }
  if (is_low_surrogate(unit)) {
    return high_surrogate != 0 ? pressed(typed_key(combine(high_surrogate, unit), {})) : no_key(0);
  }
  return pressed(typed_key(unit, modifiers));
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
      return decode_unit(record, {}, high_surrogate);
    }
    return no_key(high_surrogate);
  }
  if (is_alt_keypad_digit(record)) {
    return no_key(high_surrogate);
  }
  const Modifiers modifiers = modifiers_of(record.control_keys);
  if (const std::optional<KeyName> name = named_key_of(record)) {
    return pressed(Key{.name = *name, .character = 0, .modifiers = modifiers});
  }
  if (record.character != 0) {
    return decode_unit(record, modifiers, high_surrogate);
  }
  if (record.virtual_key == vk_2 && modifiers.has(Modifier::ctrl) &&
      !modifiers.has(Modifier::alt)) {
    // Ctrl+2 and Ctrl+@ type NUL, which the console gives as no character.
    return pressed(typed_key(U'2', modifiers));
  }
  // Modifier and lock keys alone, and keys without a character that have no PC code.
  return no_key(high_surrogate);
}

}  // namespace demo
