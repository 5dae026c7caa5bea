#ifndef DEMO_KEYS_KEY_HPP
#define DEMO_KEYS_KEY_HPP

// One key press, however the terminal or the console encoded it: which key, and the modifiers
// held with it. Every decoder hands its result to canonical(), so that every encoding of one
// press is one equal Key; one function (pc_code(), pc_keys.hpp) then maps it to the codes
// read_key() returns.
//
// The canonical rule: a key is the key of a US keyboard that was pressed, with the modifiers
// held.
// - A character of the US main block is its key's unshifted character, with Shift when the
//   character was the shifted one: Q is {q, Shift}, ! is {1, Shift}, Alt+Shift+1 is {1, Shift+Alt}.
// - A control character is the key whose Ctrl form it is: ^A is {a, Ctrl}, NUL {2, Ctrl}, ^^ {6,
//   Ctrl}, ^_ {-, Ctrl}, ^\ {\, Ctrl}, ^[ {[, Ctrl}, ^H {h, Ctrl}; DEL is Ctrl+Backspace. (The
//   decoders name Tab, Enter, Escape and Backspace themselves where the byte is that key's.)
// - Any other character (Space, é, €, an emoji) is itself: the keyboard has applied Shift to it
//   already, so Shift is dropped.
// - A named key (Up, F5, the keypad's operators) is itself with its modifiers; a keypad digit
//   pressed with Ctrl is its cursor key with Ctrl, since the keypad's Ctrl column does not depend
//   on Num Lock (keypad_key()).
//
// A typed character is final. Most reports carry the character the keyboard typed: the bytes of
// a key, the console record's character, the code of xterm's modifyOtherKeys form
// ESC [ 27 ; m ; c ~, the shifted field of kitty's ESC [ c : s ; m u. The layout and its locks
// have made that character, so Shift is never applied to it again (typed_key()): German Shift+7
// is {/}, and Caps Lock with Shift+q {q}, in each of those forms; Shift is kept
// only where the character cannot show it, a control character (Ctrl+Shift+A is ^A either way),
// and so where Ctrl makes a letter one, in any form (ctrl_letter_key()): Ctrl+A with Caps Lock
// on, which xterm reports as A with Ctrl, is Ctrl+A, as the ^A of the other forms and of the
// console says.
// Only a report of the key rather than the character, kitty's code without its shifted field,
// makes Shift the US key's shifted character (character_key() with Shift, as canonical() reads it).
//
// ESC [ c ; m u is both: kitty's protocol sends the unshifted key there, xterm with its
// formatOtherKeys resource set the typed character. The two readings differ only for Shift alone
// with a character that a US key types unshifted, which kitty sends so only when a program asked
// for every key as a sequence, and xterm only with modifyOtherKeys at level 2 as well. It is read
// as kitty's, the key: that form is kitty's protocol, which a program switches on by an escape
// sequence and which foot, WezTerm, alacritty and rio send too, while formatOtherKeys is a
// resource a user sets in xterm's configuration, and xterm's default form, ESC [ 27 ; m ; c ~,
// is read as typed. So ESC [ 97 ; 2 u is {a, Shift}, and so is ESC [ 65 ; 2 u, xterm's Shift+A;
// xterm's Caps Lock with Shift+q in that form, ESC [ 113 ; 2 u, is {q, Shift}, not {q}, the price
// of the choice, which number-demo(1) gives as the exception to its Caps Lock promise.
//
// Alt with a character is Alt with the US key that types the character, as number-demo(1) says
// under KEYS with its examples: a terminal reports Alt with the character typed (ESC a, the
// letter being all it sends), and menus take Alt with the letter on the key's cap. The console
// record's scan code would give the key's place instead (a French Alt+A, where a US keyboard has
// Q, 0, 16), and it is left unread so that both platforms read one press as one key.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace demo {

// The keys that have a name of their own. A key that types a character is KeyName::character.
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

  [[nodiscard]] constexpr Modifiers without(Modifier modifier) const noexcept {
    Modifiers rest;
    rest.bits = static_cast<std::uint8_t>(bits & ~static_cast<std::uint8_t>(modifier));
    return rest;
  }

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
  char32_t character = 0;  // for KeyName::character: see the canonical rule above
  Modifiers modifiers{};
  constexpr bool operator==(const Key&) const noexcept = default;
};

constexpr Key named_key(KeyName name, Modifiers modifiers = {}) noexcept {
  return {.name = name, .character = 0, .modifiers = modifiers};
}

constexpr Key character_key(char32_t character, Modifiers modifiers = {}) noexcept {
  return {.name = KeyName::character, .character = character, .modifiers = modifiers};
}

// The main block of a US keyboard, row by row: each key's character, and its character with
// Shift.
struct UsRow {
  std::string_view keys{};
  std::string_view shifted{};
};

inline constexpr std::array<UsRow, 4> us_rows{{
    {"1234567890-=", "!@#$%^&*()_+"},
    {"qwertyuiop[]", "QWERTYUIOP{}"},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {"\\zxcvbnm,./", "|ZXCVBNM<>?"},
}};

// Where a key of the US main block stands: its row and column in us_rows.
struct UsPlace {
  std::size_t row = 0;
  std::size_t column = 0;
};

// The place of the US key that types `character`: unshifted, where `typed` is &UsRow::keys, or
// with Shift, where it is &UsRow::shifted.
[[nodiscard]] constexpr std::optional<UsPlace> us_place(char32_t character,
                                                        std::string_view UsRow::*typed) noexcept {
  if (character == 0 || character > 0x7E) {
    return std::nullopt;
  }
  for (std::size_t row = 0; row < us_rows.size(); ++row) {
    const std::size_t column = (us_rows.at(row).*typed).find(static_cast<char>(character));
    if (column != std::string_view::npos) {
      return UsPlace{.row = row, .column = column};
    }
  }
  return std::nullopt;
}

// The place of the key whose unshifted character is `character`.
[[nodiscard]] constexpr std::optional<UsPlace> us_key(char32_t character) noexcept {
  return us_place(character, &UsRow::keys);
}

// The character that Shift makes of the US key whose unshifted character is `character`.
[[nodiscard]] constexpr std::optional<char32_t> us_shifted(char32_t character) noexcept {
  if (const std::optional<UsPlace> place = us_key(character)) {
    return static_cast<char32_t>(us_rows.at(place->row).shifted.at(place->column));
  }
  return std::nullopt;
}

// The unshifted character of the US key whose character with Shift is `character`.
[[nodiscard]] constexpr std::optional<char32_t> us_unshifted(char32_t character) noexcept {
  if (const std::optional<UsPlace> place = us_place(character, &UsRow::shifted)) {
    return static_cast<char32_t>(us_rows.at(place->row).keys.at(place->column));
  }
  return std::nullopt;
}

// The keypad's digit keys and their cursor keys, which they are without Num Lock: 0 Insert,
// 1 End, ..., 9 Page Up, and . Delete.
struct KeypadDigit {
  char32_t character;
  KeyName cursor;
};

inline constexpr std::array<KeypadDigit, 11> keypad_digits{{
    {U'0', KeyName::insert},
    {U'1', KeyName::end},
    {U'2', KeyName::down},
    {U'3', KeyName::page_down},
    {U'4', KeyName::left},
    {U'5', KeyName::center},
    {U'6', KeyName::right},
    {U'7', KeyName::home},
    {U'8', KeyName::up},
    {U'9', KeyName::page_up},
    {U'.', KeyName::del},
}};

// A key of the keypad's digit block that typed `character` (0..9 or .), with `modifiers`, as the
// PC reads it. With Alt a digit is part of a character code typed on the keypad (Alt, 0, 2, 3, 3
// types é), no key of its own, and the decimal point, which is no digit, is Alt+Delete; Ctrl
// makes a key its cursor key, whatever the Num Lock state (Ctrl+keypad 1 is Ctrl+End).
// Otherwise the key is the digit it typed, which Shift does not change: Shift reverses Num Lock,
// and the digit is what came of that.
[[nodiscard]] constexpr std::optional<Key> keypad_key(char32_t character,
                                                      Modifiers modifiers) noexcept {
  for (const KeypadDigit& digit : keypad_digits) {
    if (digit.character != character) {
      continue;
    }
    if (modifiers.has(Modifier::alt)) {
      return digit.cursor == KeyName::del ? std::optional(named_key(digit.cursor, modifiers))
                                          : std::nullopt;
    }
    if (modifiers.has(Modifier::ctrl)) {
      return named_key(digit.cursor, modifiers);
    }
  }
  return character_key(character, modifiers.without(Modifier::shift));
}

// The keys of the US main block that Ctrl makes a control character of, other than the letters
// (which give 1 to 26): NUL for 2, as xterm and the PC give it, RS for 6, US for -, and ESC, FS
// and GS for [, \ and ].
struct CtrlForm {
  char32_t key;
  char32_t control;
};

inline constexpr std::array<CtrlForm, 6> ctrl_forms{{
    {U'2', 0x00},
    {U'[', 0x1B},
    {U'\\', 0x1C},
    {U']', 0x1D},
    {U'6', 0x1E},
    {U'-', 0x1F},
}};

// The control character that Ctrl makes of the US key whose character is `key`, if it makes one.
[[nodiscard]] constexpr std::optional<char32_t> control_of(char32_t key) noexcept {
  if (key >= U'a' && key <= U'z') {
    return key - U'a' + 1;
  }
  for (const CtrlForm& form : ctrl_forms) {
    if (form.key == key) {
      return form.control;
    }
  }
  return std::nullopt;
}

// The key whose Ctrl form the control character `control` (0..31) is.
[[nodiscard]] constexpr char32_t key_of_control(char32_t control) noexcept {
  if (control >= 1 && control <= 26) {
    return control - 1 + U'a';
  }
  for (const CtrlForm& form : ctrl_forms) {
    if (form.control == control) {
      return form.key;
    }
  }
  return control;  // not reached: the table and the letters hold every control character
}

// `key` in the canonical form above: the one function every decoder's result passes through.
[[nodiscard]] constexpr Key canonical(Key key) noexcept {
  if (key.name != KeyName::character) {
    return key;
  }
  const char32_t character = key.character;
  if (character < 0x20) {
    return character_key(key_of_control(character), key.modifiers | Modifier::ctrl);
  }
  if (character == 0x7F) {
    return named_key(KeyName::backspace, key.modifiers | Modifier::ctrl);
  }
  if (us_key(character)) {
    return key;
  }
  if (const std::optional<char32_t> unshifted = us_unshifted(character)) {
    return character_key(*unshifted, key.modifiers | Modifier::shift);
  }
  return character_key(character, key.modifiers.without(Modifier::shift));
}

// A letter reported with Ctrl, in either case: Ctrl makes it a control character, which cannot
// show its case, and the case is Caps Lock's as much as Shift's (xterm reports Ctrl+a with Caps
// Lock on as A with Ctrl), so the key is the letter's, with the modifiers as held.
[[nodiscard]] constexpr std::optional<Key> ctrl_letter_key(char32_t character,
                                                           Modifiers modifiers) noexcept {
  const bool letter =
      (character >= U'a' && character <= U'z') || (character >= U'A' && character <= U'Z');
  if (!letter || !modifiers.has(Modifier::ctrl)) {
    return std::nullopt;
  }
  return character_key(character | 0x20U, modifiers);  // its lower case, the key's character
}

// A press that arrived as `character`, the character the keyboard typed, with `modifiers` held:
// Shift has made the character already and is not applied again (the rule above), but for a
// control character, which cannot show it, and for a letter with Ctrl, which makes one.
[[nodiscard]] constexpr Key typed_key(char32_t character, Modifiers modifiers) noexcept {
  if (const std::optional<Key> letter = ctrl_letter_key(character, modifiers)) {
    return *letter;
  }
  const bool control = character < 0x20 || character == 0x7F;
  return canonical(
      character_key(character, control ? modifiers : modifiers.without(Modifier::shift)));
}

}  // namespace demo

#endif  // DEMO_KEYS_KEY_HPP
