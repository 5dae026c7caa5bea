#ifndef DEMO_TESTS_KEY_ENCODER_HPP
#define DEMO_TESTS_KEY_ENCODER_HPP

// The other direction of the decoder, for tests: the bytes a terminal of each family sends for a
// key press, written from the terminals' own documentation (xterm's "Control Sequences", the
// kitty keyboard protocol, the rxvt manual page, the Linux console's keymap, Xlib's translation
// of Ctrl with a key, docs/keys.md), not from the decoder. A family that has no encoding for a
// key with its modifiers, or one it cannot tell from another key's, gives nothing. The keys are
// presses on a US keyboard: a character key is its unshifted character, with Shift if held.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "demo/keys/key.hpp"

namespace demo::test {

enum class Family : std::uint8_t {
  xterm_legacy,       // no modifier parameters; Alt as an Escape before the key
  xterm_modifiers,    // CSI 1;m X and CSI n;m ~ for the named keys
  kitty,              // CSI code;m u, kitty's disambiguating mode and its keypad codes
  modify_other_keys,  // xterm's CSI 27;m;c ~ for characters and the C0 keys
  rxvt,               // CSI a..d, SS3 a..d, the $ ^ @ suffixes, Escape Escape for Alt
  linux_console,      // CSI [ A..E, CSI G, CSI 1 ~ / 4 ~, Shift+F3.. as F13..
};

inline constexpr std::array<Family, 6> all_families{
    Family::xterm_legacy, Family::kitty,         Family::xterm_modifiers,
    Family::rxvt,         Family::linux_console, Family::modify_other_keys,
};

using Bytes = std::string;

namespace encoding {

constexpr char esc = '\x1B';

inline bool shift(const Key& key) {
  return key.modifiers.has(Modifier::shift);
}
inline bool alt(const Key& key) {
  return key.modifiers.has(Modifier::alt);
}
inline bool ctrl(const Key& key) {
  return key.modifiers.has(Modifier::ctrl);
}

// 1 + Shift 1 + Alt 2 + Ctrl 4: the modifier parameter of xterm and kitty.
inline unsigned parameter(const Key& key) {
  return 1U + (shift(key) ? 1U : 0U) + (alt(key) ? 2U : 0U) + (ctrl(key) ? 4U : 0U);
}

inline Bytes csi(std::string_view body) {
  return Bytes{esc, '['} + Bytes{body};
}

inline void append_utf8(Bytes& bytes, char32_t code) {
  if (code < 0x80) {
    bytes.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    bytes.push_back(static_cast<char>(0xC0 | (code >> 6)));
    bytes.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    bytes.push_back(static_cast<char>(0xE0 | (code >> 12)));
    bytes.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    bytes.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    bytes.push_back(static_cast<char>(0xF0 | (code >> 18)));
    bytes.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    bytes.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    bytes.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// The US keyboard's main block as pairs of a key's character and its character with Shift.
inline constexpr std::string_view us_pairs =
    "1!2@3#4$5%6^7&8*9(0)-_=+qQwWeErRtTyYuUiIoOpP[{]}aAsSdDfFgGhHjJkKlL;:'\"`~\\|zZxXcCvVbBnNmM,<.>"
    "/?";

inline std::optional<char32_t> us_shifted_character(char32_t character) {
  for (std::size_t index = 0; index + 1 < us_pairs.size(); index += 2) {
    if (static_cast<char32_t>(us_pairs[index]) == character) {
      return static_cast<char32_t>(us_pairs[index + 1]);
    }
  }
  return std::nullopt;
}

// The character a character key types: with Shift, a US key's shifted character.
inline char32_t typed_character(const Key& key) {
  return shift(key) ? us_shifted_character(key.character).value_or(key.character) : key.character;
}

// The control character that Ctrl makes of a typed character, as Xlib translates it for xterm
// and its kin: @ to ~ keep their low five bits (so ` and Space give NUL too), and the digits 2..8
// and / give the controls of the keys above them on a VT220 (2 NUL, 3 ESC .. 7 US, 8 DEL, / US).
inline std::optional<char> control_character(char32_t typed) {
  if (typed >= U'@' && typed <= U'~') {
    return static_cast<char>(typed & 0x1FU);
  }
  switch (typed) {
    case U' ':
    case U'2':
      return '\0';
    case U'3':
    case U'4':
    case U'5':
    case U'6':
    case U'7':
      return static_cast<char>(0x1B + (typed - U'3'));
    case U'8':
      return '\x7F';
    case U'/':
      return '\x1F';
    default:
      return std::nullopt;
  }
}

// The key a control character stands for, by its caret notation (^A, ^@, ^^): the US key that
// types the character after the caret, unshifted (^@ is Ctrl+2, ^^ Ctrl+6, ^_ Ctrl+-). Other
// presses that send the same byte (Ctrl+Space, Ctrl+3) cannot be told from that key.
inline std::optional<char32_t> key_of_caret(char control) {
  const auto caret = static_cast<char32_t>(control + 0x40);
  if (caret >= U'A' && caret <= U'Z') {
    return caret - U'A' + U'a';
  }
  for (std::size_t index = 0; index + 1 < us_pairs.size(); index += 2) {
    if (static_cast<char32_t>(us_pairs[index]) == caret ||
        static_cast<char32_t>(us_pairs[index + 1]) == caret) {
      return static_cast<char32_t>(us_pairs[index]);
    }
  }
  return std::nullopt;
}

// A character key as the legacy forms send it: the typed character, the control character with
// Ctrl, an Escape before it with Alt. Ctrl with Shift, and a control character that Backspace,
// Tab, Enter or Escape send, or that stands for another key, cannot be told apart: nothing.
inline std::optional<Bytes> legacy_character(const Key& key) {
  Bytes bytes;
  if (ctrl(key)) {
    const std::optional<char> control = control_character(typed_character(key));
    if (shift(key) || !control || *control == '\x7F' || *control == '\t' || *control == '\r' ||
        *control == esc || key_of_caret(*control) != key.character) {
      return std::nullopt;
    }
    bytes.push_back(*control);
  } else {
    append_utf8(bytes, typed_character(key));
  }
  return alt(key) ? esc + bytes : bytes;
}

// Escape, Enter, Tab and Backspace as every family sends them without a modifier protocol: the
// byte, which Shift and Ctrl leave as it is, so that only the keys alone are told apart; Shift+Tab
// is back-tab; Alt is an Escape before.
inline std::optional<Bytes> legacy_c0_key(const Key& key, bool back_tab) {
  if (ctrl(key) || (shift(key) && key.name != KeyName::tab)) {
    return std::nullopt;
  }
  Bytes bytes;
  switch (key.name) {
    case KeyName::escape:
      bytes = Bytes{esc};
      break;
    case KeyName::enter:
      bytes = "\r";
      break;
    case KeyName::tab:
      if (shift(key) && !back_tab) {
        return std::nullopt;
      }
      bytes = shift(key) ? csi("Z") : Bytes{"\t"};
      break;
    case KeyName::backspace:
      bytes = "\x7F";
      break;
    default:
      return std::nullopt;  // the keypad's Enter and / * - + send what the main keys send
  }
  return alt(key) ? esc + bytes : bytes;
}

// xterm's keys with a final byte (CSI A..F and SS3 P..S, or CSI 1;m X) and its CSI n ~ keys.
struct XtermKey {
  KeyName name;
  char final;     // 0 for a CSI n ~ key
  unsigned code;  // the n of CSI n ~
  bool ss3;       // sent as SS3 X without modifiers
};

// clang-format off
inline constexpr std::array<XtermKey, 21> xterm_keys{{
    {KeyName::up, 'A', 0, false},     {KeyName::down, 'B', 0, false},
    {KeyName::right, 'C', 0, false},  {KeyName::left, 'D', 0, false},
    {KeyName::center, 'E', 0, false}, {KeyName::end, 'F', 0, false},
    {KeyName::home, 'H', 0, false},
    {KeyName::f1, 'P', 0, true},      {KeyName::f2, 'Q', 0, true},
    {KeyName::f3, 'R', 0, true},      {KeyName::f4, 'S', 0, true},
    {KeyName::insert, 0, 2, false},   {KeyName::del, 0, 3, false},
    {KeyName::page_up, 0, 5, false},  {KeyName::page_down, 0, 6, false},
    {KeyName::f5, 0, 15, false},      {KeyName::f6, 0, 17, false},
    {KeyName::f7, 0, 18, false},      {KeyName::f8, 0, 19, false},
    {KeyName::f9, 0, 20, false},      {KeyName::f10, 0, 21, false},
}};
// clang-format on

inline std::optional<XtermKey> xterm_key(KeyName name) {
  for (const XtermKey& entry : xterm_keys) {
    if (entry.name == name) {
      return entry;
    }
  }
  if (name == KeyName::f11) {
    return XtermKey{name, 0, 23, false};
  }
  if (name == KeyName::f12) {
    return XtermKey{name, 0, 24, false};
  }
  return std::nullopt;
}

// A named key in xterm's form, with the modifier parameter when `with_parameter` and there are
// modifiers. Without the parameter, only the key alone is sent.
inline std::optional<Bytes> xterm_named(const Key& key, bool with_parameter) {
  const std::optional<XtermKey> entry = xterm_key(key.name);
  if (!entry) {
    return std::nullopt;
  }
  const bool modified = !key.modifiers.none();
  if (modified && !with_parameter) {
    return std::nullopt;
  }
  const std::string mods = modified ? ";" + std::to_string(parameter(key)) : "";
  if (entry->final != 0) {
    if (!modified) {
      return Bytes{esc, entry->ss3 ? 'O' : '['} + entry->final;
    }
    return csi("1" + mods + entry->final);
  }
  return csi(std::to_string(entry->code) + mods + "~");
}

// With only Alt, the legacy form with an Escape before it.
inline std::optional<Bytes> legacy_named(const Key& key) {
  if (shift(key) || ctrl(key)) {
    return std::nullopt;
  }
  const std::optional<Bytes> bytes = xterm_named(Key{key.name, 0, {}}, false);
  if (!bytes) {
    return std::nullopt;
  }
  return alt(key) ? esc + *bytes : *bytes;
}

// What the families without a key-report protocol share: characters, Escape, Enter, Tab and
// Backspace. Every other named key goes to the family's `named`.
template <typename Named>
std::optional<Bytes> legacy_family(const Key& key, bool back_tab, Named named) {
  switch (key.name) {
    case KeyName::character:
      return legacy_character(key);
    case KeyName::escape:
    case KeyName::enter:
    case KeyName::tab:
    case KeyName::backspace:
    case KeyName::keypad_enter:
    case KeyName::keypad_divide:
    case KeyName::keypad_multiply:
    case KeyName::keypad_minus:
    case KeyName::keypad_plus:
      return legacy_c0_key(key, back_tab);
    default:
      return named(key);
  }
}

inline std::optional<Bytes> xterm_legacy(const Key& key) {
  return legacy_family(key, true, legacy_named);
}

inline std::optional<Bytes> xterm_modifiers(const Key& key) {
  return legacy_family(key, true, [](const Key& named) { return xterm_named(named, true); });
}

// xterm with modifyOtherKeys: a character or C0 key with modifiers is CSI 27;m;c ~ with the
// character's code; the named keys as with modifier parameters.
inline std::optional<Bytes> modify_other_keys(const Key& key) {
  char32_t code = 0;
  switch (key.name) {
    case KeyName::character:
      code = typed_character(key);  // xterm reports the keysym, which Shift has chosen
      break;
    case KeyName::escape:
      code = 27;
      break;
    case KeyName::enter:
      code = 13;
      break;
    case KeyName::tab:
      code = 9;
      break;
    case KeyName::backspace:
      code = 127;
      break;
    default:
      return xterm_modifiers(key);
  }
  if (key.modifiers.none()) {
    return xterm_legacy(key);
  }
  return csi("27;" + std::to_string(parameter(key)) + ";" +
             std::to_string(static_cast<std::uint32_t>(code)) + "~");
}

// The kitty keyboard protocol with "disambiguate escape codes": text as text, a modified key as
// CSI code;m u, Escape always so, the functional keys in xterm's form (F3 as CSI 13 ~), and the
// keypad by its own codes (57399 on).
inline std::optional<Bytes> kitty(const Key& key) {
  const std::string mods = key.modifiers.none() ? "" : ";" + std::to_string(parameter(key));
  const auto u_form = [&mods](std::uint32_t code) {
    return csi(std::to_string(code) + mods + "u");
  };
  switch (key.name) {
    case KeyName::character:
      if (key.modifiers.none() || key.modifiers == Modifier::shift) {
        Bytes bytes;  // text, as typed
        append_utf8(bytes, typed_character(key));
        return bytes;
      }
      return u_form(static_cast<std::uint32_t>(key.character));  // the unshifted key's code
    case KeyName::escape:
      return u_form(27);
    case KeyName::enter:
      return key.modifiers.none() ? Bytes{"\r"} : u_form(13);
    case KeyName::tab:
      return key.modifiers.none() ? Bytes{"\t"} : u_form(9);
    case KeyName::backspace:
      return key.modifiers.none() ? Bytes{"\x7F"} : u_form(127);
    case KeyName::keypad_divide:
      return u_form(57410);
    case KeyName::keypad_multiply:
      return u_form(57411);
    case KeyName::keypad_minus:
      return u_form(57412);
    case KeyName::keypad_plus:
      return u_form(57413);
    case KeyName::keypad_enter:
      return u_form(57414);
    case KeyName::center:
      return u_form(57427);
    case KeyName::f3:
      return csi("13" + mods + "~");
    default:
      return xterm_named(key, true);
  }
}

// rxvt's CSI n ~ codes for F1..F12, and the codes Shift gives F3..F10 (F13..F20).
// clang-format off
inline constexpr std::array<unsigned, 12> rxvt_function_codes{
    11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
inline constexpr std::array<unsigned, 12> rxvt_shifted_function_codes{
    0, 0, 25, 26, 28, 29, 31, 32, 33, 34, 0, 0};
// clang-format on

inline std::optional<std::size_t> function_index(KeyName name) {
  if (name >= KeyName::f1 && name <= KeyName::f12) {
    return static_cast<std::size_t>(name) - static_cast<std::size_t>(KeyName::f1);
  }
  return std::nullopt;
}

// rxvt: the arrows as CSI A..D, with Shift CSI a..d, with Ctrl SS3 a..d; the CSI n ~ keys with
// the ending $ for Shift, ^ for Ctrl, @ for both; Shift+F3.. as F13..; Alt as an Escape before.
inline std::optional<Bytes> rxvt_unalted(const Key& key) {
  const bool with_shift = shift(key);
  const bool with_ctrl = ctrl(key);
  const char ending = with_ctrl ? (with_shift ? '@' : '^') : (with_shift ? '$' : '~');
  switch (key.name) {
    case KeyName::up:
    case KeyName::down:
    case KeyName::right:
    case KeyName::left: {
      if (with_shift && with_ctrl) {
        return std::nullopt;
      }
      const char final = xterm_key(key.name)->final;
      if (with_shift) {
        return csi(Bytes{static_cast<char>(final - 'A' + 'a')});
      }
      if (with_ctrl) {
        return Bytes{esc, 'O', static_cast<char>(final - 'A' + 'a')};
      }
      return csi(Bytes{final});
    }
    case KeyName::home:
      return csi(Bytes{"7"} + ending);
    case KeyName::end:
      return csi(Bytes{"8"} + ending);
    case KeyName::insert:
    case KeyName::del:
    case KeyName::page_up:
    case KeyName::page_down:
      return csi(std::to_string(xterm_key(key.name)->code) + ending);
    default:
      break;
  }
  if (const std::optional<std::size_t> index = function_index(key.name)) {
    if (!with_shift) {
      return csi(std::to_string(rxvt_function_codes.at(*index)) + ending);
    }
    const unsigned shifted = rxvt_shifted_function_codes.at(*index);
    if (shifted != 0) {
      return csi(std::to_string(shifted) + (with_ctrl ? '^' : '~'));
    }
    // Shift+F1 and Shift+F2 are F11 and F12; Shift+F11 and Shift+F12 take the ending.
    if (*index >= 10) {
      return csi(std::to_string(rxvt_function_codes.at(*index)) + ending);
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// rxvt's named keys: Shift and Ctrl in the final byte, Alt as an Escape before.
inline std::optional<Bytes> rxvt_named(const Key& key) {
  Key unalted = key;
  unalted.modifiers = {};
  if (shift(key)) {
    unalted.modifiers = unalted.modifiers | Modifier::shift;
  }
  if (ctrl(key)) {
    unalted.modifiers = unalted.modifiers | Modifier::ctrl;
  }
  const std::optional<Bytes> bytes = rxvt_unalted(unalted);
  if (!bytes) {
    return std::nullopt;
  }
  return alt(key) ? esc + *bytes : *bytes;
}

inline std::optional<Bytes> rxvt(const Key& key) {
  return legacy_family(key, true, rxvt_named);
}

// The Linux console's default keymap: F1..F5 as CSI [ A..E, keypad 5 as CSI G, Home and End as
// CSI 1 ~ and CSI 4 ~, Shift+F3..F10 as F13..F20. Alt with a named key switches consoles or is
// the key, and Ctrl with one is the key: no encoding.
inline std::optional<Bytes> linux_console_named(const Key& key) {
  if (alt(key) || ctrl(key)) {
    return std::nullopt;
  }
  if (const std::optional<std::size_t> index = function_index(key.name)) {
    if (shift(key)) {
      const unsigned shifted = rxvt_shifted_function_codes.at(*index);
      if (shifted == 0) {
        return std::nullopt;
      }
      return csi(std::to_string(shifted) + "~");
    }
    if (*index < 5) {
      return csi(Bytes{'[', static_cast<char>('A' + *index)});
    }
    return xterm_named(key, false);
  }
  if (shift(key)) {
    return std::nullopt;
  }
  switch (key.name) {
    case KeyName::center:
      return csi("G");
    case KeyName::home:
      return csi("1~");
    case KeyName::end:
      return csi("4~");
    default:
      return xterm_named(key, false);
  }
}

inline std::optional<Bytes> linux_console(const Key& key) {
  return legacy_family(key, false, linux_console_named);
}

}  // namespace encoding

// The bytes `family` sends for `key`, or nothing when it has no encoding for it that no other
// key shares.
inline std::optional<Bytes> encode(const Key& key, Family family) {
  switch (family) {
    case Family::xterm_legacy:
      return encoding::xterm_legacy(key);
    case Family::xterm_modifiers:
      return encoding::xterm_modifiers(key);
    case Family::kitty:
      return encoding::kitty(key);
    case Family::modify_other_keys:
      return encoding::modify_other_keys(key);
    case Family::rxvt:
      return encoding::rxvt(key);
    case Family::linux_console:
      return encoding::linux_console(key);
  }
  return std::nullopt;
}

// Every key the encoder knows, with every combination of Shift, Alt and Ctrl: the named keys;
// the keys of the US main block; and Space, a Latin-1 character and one outside the Basic
// Multilingual Plane, which Shift does not change.
inline std::vector<Key> all_keys() {
  std::vector<Key> keys;
  const auto with_modifiers = [&keys](KeyName name, char32_t character, bool shiftable) {
    for (unsigned bits = 0; bits < 8; ++bits) {
      const Modifiers modifiers = Modifiers::from_parameter(bits + 1);
      if (shiftable || !modifiers.has(Modifier::shift)) {
        keys.push_back({.name = name, .character = character, .modifiers = modifiers});
      }
    }
  };
  for (auto name = static_cast<unsigned>(KeyName::escape);
       name <= static_cast<unsigned>(KeyName::keypad_enter); ++name) {
    with_modifiers(static_cast<KeyName>(name), 0, true);
  }
  for (std::size_t index = 0; index < encoding::us_pairs.size(); index += 2) {
    with_modifiers(KeyName::character, static_cast<char32_t>(encoding::us_pairs[index]), true);
  }
  for (const char32_t character : {U' ', U'\u00E9', U'\U0001F600'}) {
    with_modifiers(KeyName::character, character, false);
  }
  return keys;
}

inline std::string_view family_name(Family family) {
  switch (family) {
    case Family::xterm_legacy:
      return "xterm_legacy";
    case Family::xterm_modifiers:
      return "xterm_modifiers";
    case Family::kitty:
      return "kitty";
    case Family::modify_other_keys:
      return "modify_other_keys";
    case Family::rxvt:
      return "rxvt";
    case Family::linux_console:
      return "linux_console";
  }
  return "?";
}

}  // namespace demo::test

#endif  // DEMO_TESTS_KEY_ENCODER_HPP
