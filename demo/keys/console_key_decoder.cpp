#include "demo/keys/console_key_decoder.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

namespace demo {
namespace {

using namespace console;

// ---------------------------------------------------------------------------------------------
// Answers

constexpr ConsoleDecoded no_key(char16_t high_surrogate) noexcept {
  return {.key = std::nullopt, .pending = {.high_surrogate = high_surrogate}};
}

constexpr ConsoleDecoded pressed(const Key& key) noexcept {
  return {.key = canonical(key), .pending = {}};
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

constexpr bool is_grey(const ConsoleRecord& record) noexcept {
  return (record.control_keys & enhanced_key) != 0;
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
  if (virtual_key == vk_return && is_grey(record)) {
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

// The keypad's digit keys as they are without Num Lock, in the order of keypad_digits (key.hpp):
// 0 to 9, then the decimal point.
inline constexpr std::array<std::uint16_t, keypad_digits.size()> keypad_cursor_keys{
    vk_insert, vk_end,  vk_down, vk_next,  vk_left,   vk_clear,
    vk_right,  vk_home, vk_up,   vk_prior, vk_delete,
};

// The place in keypad_digits of the keypad digit key the record is, with Num Lock on (VK_NUMPAD0
// .. VK_NUMPAD9, VK_DECIMAL) or off (its cursor key, without ENHANCED_KEY, which a grey key has).
constexpr std::optional<std::size_t> keypad_digit_of(const ConsoleRecord& record) noexcept {
  const std::uint16_t key = record.virtual_key;
  if (key >= vk_numpad0 && key <= vk_numpad9) {
    return static_cast<std::size_t>(key - vk_numpad0);
  }
  if (key == vk_decimal) {
    return keypad_digits.size() - 1;
  }
  const auto* cursor = std::find(keypad_cursor_keys.begin(), keypad_cursor_keys.end(), key);
  if (is_grey(record) || cursor == keypad_cursor_keys.end()) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(cursor - keypad_cursor_keys.begin());
}

// A keypad digit key as the PC reads it: with Ctrl, its cursor key's Ctrl code whatever the Num
// Lock state; with Shift alone while Num Lock is off, its digit, as Shift reverses Num Lock (with
// Num Lock on, Windows itself lifts Shift and sends the cursor key); with Num Lock on, the digit
// it typed (keypad_key(), key.hpp). Nothing for a cursor key otherwise, which is a named key, and
// for Alt, whose digits the console composes into a character.
constexpr std::optional<Key> keypad_digit_key(const ConsoleRecord& record,
                                              Modifiers modifiers) noexcept {
  const std::optional<std::size_t> digit = keypad_digit_of(record);
  if (!digit || modifiers.has(Modifier::alt)) {
    return std::nullopt;
  }
  const char32_t character = keypad_digits.at(*digit).character;
  const bool cursor_key = record.virtual_key == keypad_cursor_keys.at(*digit);
  if (modifiers.has(Modifier::ctrl) || !cursor_key) {
    return keypad_key(character, modifiers);
  }
  const bool num_lock = (record.control_keys & numlock_on) != 0;
  if (modifiers == Modifier::shift && !num_lock) {
    return character_key(character);
  }
  return std::nullopt;
}

// Whether the record is a digit of an Alt+keypad character code: a keypad digit key, with Num
// Lock on or off, pressed with Alt. The console composes the character itself and delivers it
// with the release of Alt, as the PC BIOS composes it; the digits are no keys of their own. The
// decimal point is no digit: Alt with it is Alt+Delete.
constexpr bool is_alt_keypad_digit(const ConsoleRecord& record) noexcept {
  const std::optional<std::size_t> digit = keypad_digit_of(record);
  return modifiers_of(record.control_keys).has(Modifier::alt) && digit &&
         keypad_digits.at(*digit).character != U'.';
}

// The US keyboard's unshifted character of the main-block key a virtual-key code names.
struct UsVirtualKey {
  std::uint16_t virtual_key;
  char32_t character;
};

inline constexpr std::array<UsVirtualKey, 12> us_punctuation_keys{{
    {vk_space, U' '},
    {vk_oem_1, U';'},
    {vk_oem_plus, U'='},
    {vk_oem_comma, U','},
    {vk_oem_minus, U'-'},
    {vk_oem_period, U'.'},
    {vk_oem_2, U'/'},
    {vk_oem_3, U'`'},
    {vk_oem_4, U'['},
    {vk_oem_5, U'\\'},
    {vk_oem_6, U']'},
    {vk_oem_7, U'\''},
}};

constexpr std::optional<char32_t> us_character_of(std::uint16_t virtual_key) noexcept {
  if (virtual_key >= vk_a && virtual_key <= vk_z) {
    return static_cast<char32_t>(virtual_key - vk_a + U'a');
  }
  if (virtual_key >= vk_0 && virtual_key <= vk_9) {
    return static_cast<char32_t>(virtual_key);
  }
  const auto* row = std::find_if(
      us_punctuation_keys.begin(), us_punctuation_keys.end(),
      [virtual_key](const UsVirtualKey& entry) { return entry.virtual_key == virtual_key; });
  return row == us_punctuation_keys.end() ? std::nullopt : std::optional(row->character);
}

// A main-block key pressed with Ctrl or Alt that typed nothing: Ctrl+2, Ctrl+6 and Ctrl+- (whose
// control characters the console does not give), Ctrl+Alt with a key that has no AltGr
// character. AltGr (right Alt with Ctrl) that types nothing is no key: the layout has no third
// character there.
constexpr std::optional<Key> untyped_key(const ConsoleRecord& record,
                                         Modifiers modifiers) noexcept {
  const bool altgr =
      (record.control_keys & right_alt_pressed) != 0 && modifiers.has(Modifier::ctrl);
  if (altgr || !(modifiers.has(Modifier::ctrl) || modifiers.has(Modifier::alt))) {
    return std::nullopt;
  }
  const std::optional<char32_t> character = us_character_of(record.virtual_key);
  if (!character) {
    return std::nullopt;
  }
  return character_key(*character, modifiers);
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

// A key press that typed a character: the character is final (key.hpp), whatever layout or lock
// made it, so the Shift held with it is not applied again. Right Alt with Ctrl is AltGr, and
// Windows takes any Ctrl+Alt as AltGr: a character typed with both is the layout's third
// character of the key (@ on a German Q), never Alt with a key.
constexpr Key typed_press(char32_t character, Modifiers modifiers) noexcept {
  if (modifiers.has(Modifier::alt) && modifiers.has(Modifier::ctrl)) {
    modifiers = {};
  }
  return typed_key(character, modifiers);
}

// A record that carries a UTF-16 unit: a whole character, or one half of a surrogate pair.
constexpr ConsoleDecoded decode_unit(const ConsoleRecord& record, Modifiers modifiers,
                                     char16_t high_surrogate) noexcept {
  const char16_t unit = record.character;
  if (is_high_surrogate(unit)) {
    return no_key(unit);  // a second high half replaces a first that had no partner
  }
  if (is_low_surrogate(unit)) {
    return high_surrogate != 0 ? pressed(typed_press(combine(high_surrogate, unit), {}))
                               : no_key(0);
  }
  return pressed(typed_press(unit, modifiers));
}

// A key press other than a digit of an Alt+keypad code.
constexpr ConsoleDecoded decode_press(const ConsoleRecord& record,
                                      char16_t high_surrogate) noexcept {
  const Modifiers modifiers = modifiers_of(record.control_keys);
  if (const std::optional<Key> keypad = keypad_digit_key(record, modifiers)) {
    return pressed(*keypad);
  }
  if (const std::optional<KeyName> name = named_key_of(record)) {
    return pressed(named_key(*name, modifiers));
  }
  if (record.character != 0) {
    return decode_unit(record, modifiers, high_surrogate);
  }
  if (const std::optional<Key> untyped = untyped_key(record, modifiers)) {
    return pressed(*untyped);
  }
  // Modifier and lock keys alone, dead keys, and keys without a character of their own.
  return no_key(high_surrogate);
}

}  // namespace

ConsoleDecoded decode_console_record(const ConsoleRecord& record, ConsolePending pending) noexcept {
  if (record.event_type != key_event) {
    return {.key = std::nullopt, .pending = pending};  // mouse, focus, menu and buffer-size events
  }
  if (!record.key_down) {
    if (record.virtual_key != vk_menu) {
      return {.key = std::nullopt, .pending = pending};  // a release is no key press
    }
    // The release of Alt carries the character Alt's keypad digits composed, or a pasted one
    // (ConsolePending). The second half of a pasted pair completes the first whichever way the
    // pair is written.
    const bool completes_pair = pending.high_surrogate != 0 && is_low_surrogate(record.character);
    if (record.character != 0 && (pending.alt_release == AltRelease::character || completes_pair)) {
      return decode_unit(record, {}, pending.high_surrogate);
    }
    return no_key(pending.high_surrogate);
  }
  if (is_alt_keypad_digit(record)) {
    pending.alt_release = AltRelease::character;
    return {.key = std::nullopt, .pending = pending};
  }
  ConsoleDecoded decoded = decode_press(record, pending.high_surrogate);
  if (decoded.key) {
    const bool alt_held = (record.control_keys & (left_alt_pressed | right_alt_pressed)) != 0;
    decoded.pending.alt_release = alt_held ? AltRelease::after_key : AltRelease::not_held;
  } else if (record.virtual_key == vk_menu && pending.alt_release == AltRelease::not_held) {
    decoded.pending.alt_release = AltRelease::character;
  } else {
    // A press that reads no key (Shift, Alt held and repeating) leaves what Alt's release gives.
    decoded.pending.alt_release = pending.alt_release;
  }
  return decoded;
}

}  // namespace demo
