#include "demo/keys/key_decoder.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace demo {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint8_t escape = 0x1B;
constexpr std::uint8_t bell = 0x07;
constexpr char32_t last_code_point = 0x10FFFF;

// The 8-bit forms of the introducers (ECMA-48's C1 controls), which some terminals send for
// ESC [, ESC O and the string introducers, and of the string terminator ESC \.
constexpr std::uint8_t csi_8bit = 0x9B;
constexpr std::uint8_t ss3_8bit = 0x8F;
constexpr std::uint8_t string_terminator_8bit = 0x9C;
constexpr std::array<std::uint8_t, 5> string_introducers_8bit{0x90, 0x98, 0x9D, 0x9E, 0x9F};
// What follows ESC to begin a string: DCS P, SOS X, OSC ], PM ^, APC _.
constexpr std::string_view string_introducers = "PX]^_";

constexpr bool is_8bit_introducer(std::uint8_t byte) noexcept {
  return byte == csi_8bit || byte == ss3_8bit || byte == string_terminator_8bit ||
         std::find(string_introducers_8bit.begin(), string_introducers_8bit.end(), byte) !=
             string_introducers_8bit.end();
}

// ---------------------------------------------------------------------------------------------
// Answers

constexpr Decoded need_more(Unfinished unfinished = Unfinished::key) noexcept {
  return {.verdict = Verdict::more, .used = 0, .key = {}, .unfinished = unfinished};
}

constexpr Decoded skip(std::size_t used) noexcept {
  return {.verdict = Verdict::skip, .used = used, .key = {}, .unfinished = Unfinished::key};
}

constexpr Decoded key(Key pressed, std::size_t used) noexcept {
  return {.verdict = Verdict::key, .used = used, .key = pressed, .unfinished = Unfinished::key};
}

constexpr Key with(Key pressed, Modifiers modifiers) noexcept {
  pressed.modifiers = pressed.modifiers | modifiers;
  return pressed;
}

// A control sequence that has not ended: wait for its rest, or skip it when the wait is over.
constexpr Decoded unfinished(Bytes bytes, bool wait_over) noexcept {
  return wait_over ? skip(bytes.size()) : need_more(Unfinished::sequence);
}

// ---------------------------------------------------------------------------------------------
// Characters

// The key that sends `character` on its own: the erase character is Backspace, and Tab, Enter
// and Escape have their names. Any other character is itself, and canonical() makes the other
// control characters Ctrl with their keys (^A is Ctrl+A), so that Escape before one of them is
// Alt+Ctrl with that key, and DEL, where it is not the erase character, Ctrl+Backspace.
constexpr Key key_of_character(char32_t character, std::uint8_t erase) noexcept {
  if (erase != 0 && character == erase) {
    return named_key(KeyName::backspace);
  }
  switch (character) {
    case U'\t':
      return named_key(KeyName::tab);
    case U'\r':
      return named_key(KeyName::enter);
    case escape:
      return named_key(KeyName::escape);
    default:
      return character_key(character);
  }
}

// The number of bytes of the UTF-8 sequence that `lead` begins, or 0 when it begins none.
constexpr std::size_t utf8_length(std::uint8_t lead) noexcept {
  if (lead < 0x80) {
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    return 2;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    return 4;
  }
  return 0;  // a continuation byte, an overlong lead (C0, C1) or beyond U+10FFFF (F5..FF)
}

// Whether `byte` may stand at `index` of the sequence that `lead` begins. The narrower ranges
// after E0, ED, F0 and F4 shut out overlong forms, surrogates and code points past U+10FFFF.
constexpr bool continues(std::uint8_t lead, std::size_t index, std::uint8_t byte) noexcept {
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (index == 1) {
    switch (lead) {
      case 0xE0:
        low = 0xA0;
        break;
      case 0xED:
        high = 0x9F;
        break;
      case 0xF0:
        low = 0x90;
        break;
      case 0xF4:
        high = 0x8F;
        break;
      default:
        break;
    }
  }
  return byte >= low && byte <= high;
}

// A character: UTF-8, or a byte that begins no valid UTF-8 sequence taken as its Latin-1 value.
Decoded decode_character(Bytes bytes, bool wait_over, std::uint8_t erase) noexcept {
  const std::uint8_t lead = bytes[0];
  const std::size_t length = utf8_length(lead);
  const Decoded lone_byte = key(key_of_character(lead, erase), 1);
  if (length <= 1) {
    return lone_byte;
  }
  char32_t code = lead & (0x7FU >> length);
  for (std::size_t index = 1; index < length; ++index) {
    if (index == bytes.size()) {
      return wait_over ? lone_byte : need_more();
    }
    if (!continues(lead, index, bytes[index])) {
      return lone_byte;
    }
    code = (code << 6U) | (bytes[index] & 0x3FU);
  }
  return key(character_key(code), length);
}

// ---------------------------------------------------------------------------------------------
// The meaning of control sequences: tables

// A key named by a final byte, with the modifiers the final implies (rxvt's lower-case arrows).
struct FinalKey {
  std::uint8_t final = 0;
  Key key;
};

// The key of the row of `table` whose `field` is `value`, if there is one: the one lookup of
// every key table.
template <typename Row, std::size_t N, typename Field, typename Value>
constexpr std::optional<Key> find_key(const std::array<Row, N>& table, Field Row::*field,
                                      Value value) noexcept {
  const auto* row = std::find_if(table.begin(), table.end(),
                                 [&](const Row& entry) { return entry.*field == value; });
  return row == table.end() ? std::nullopt : std::optional(row->key);
}

template <std::size_t N>
constexpr std::optional<Key> find_final(const std::array<FinalKey, N>& table,
                                        std::uint8_t final) noexcept {
  return find_key(table, &FinalKey::final, final);
}

// ESC [ x and ESC O x, with modifier parameters: xterm and its descendants, in both cursor-key
// modes, and the Linux console, screen, tmux and st.
inline constexpr std::array<FinalKey, 11> cursor_finals{{
    {'A', named_key(KeyName::up)},
    {'B', named_key(KeyName::down)},
    {'C', named_key(KeyName::right)},
    {'D', named_key(KeyName::left)},
    {'H', named_key(KeyName::home)},
    {'F', named_key(KeyName::end)},
    {'E', named_key(KeyName::center)},
    {'P', named_key(KeyName::f1)},
    {'Q', named_key(KeyName::f2)},
    {'R', named_key(KeyName::f3)},
    {'S', named_key(KeyName::f4)},
}};

// ESC [ x alone: rxvt's Shift+arrows, the Linux console's keypad 5, and Shift+Tab.
inline constexpr std::array<FinalKey, 6> csi_finals{{
    {'a', named_key(KeyName::up, Modifier::shift)},
    {'b', named_key(KeyName::down, Modifier::shift)},
    {'c', named_key(KeyName::right, Modifier::shift)},
    {'d', named_key(KeyName::left, Modifier::shift)},
    {'G', named_key(KeyName::center)},
    {'Z', named_key(KeyName::tab, Modifier::shift)},
}};

// ESC O x alone: rxvt's Ctrl+arrows, and the keypad in application mode (left on by another
// program), whose keys other than / * - + and Enter type their characters; its digit keys are
// keypad_finals'.
inline constexpr std::array<FinalKey, 12> ss3_finals{{
    {'a', named_key(KeyName::up, Modifier::ctrl)},
    {'b', named_key(KeyName::down, Modifier::ctrl)},
    {'c', named_key(KeyName::right, Modifier::ctrl)},
    {'d', named_key(KeyName::left, Modifier::ctrl)},
    {'o', named_key(KeyName::keypad_divide)},
    {'j', named_key(KeyName::keypad_multiply)},
    {'m', named_key(KeyName::keypad_minus)},
    {'k', named_key(KeyName::keypad_plus)},
    {'M', named_key(KeyName::keypad_enter)},
    {'l', character_key(U',')},
    {'X', character_key(U'=')},
    {'I', named_key(KeyName::tab)},
}};

// The keypad's digit keys in application mode, ESC O p..y and ESC O n: the characters they type,
// which keypad_key() turns into their cursor keys with Ctrl.
struct KeypadFinal {
  std::uint8_t final = 0;
  char32_t character = 0;
};

inline constexpr std::array<KeypadFinal, 11> keypad_finals{{
    {'p', U'0'},
    {'q', U'1'},
    {'r', U'2'},
    {'s', U'3'},
    {'t', U'4'},
    {'u', U'5'},
    {'v', U'6'},
    {'w', U'7'},
    {'x', U'8'},
    {'y', U'9'},
    {'n', U'.'},
}};

// Whole sequences after ESC [ that mean a key only as they stand: st's editing keys in its
// normal keypad mode (where the program leaves it), which are ECMA-48's editing functions, and
// the Linux console's F1..F5. ESC [ P is st's Delete, not F1: no terminal sends F1 so without a
// parameter, and with one (ESC [ 1;2P) it is still xterm's F1. st's Ctrl+Delete, ESC [ M, is
// decode_csi_m()'s, as an X10 mouse report begins with the same bytes.
struct ExactKey {
  std::string_view body;  // the bytes after ESC [, up to and with the final byte
  Key key;
};

inline constexpr std::array<ExactKey, 13> exact_csi{{
    {"4h", named_key(KeyName::insert)},
    {"4l", named_key(KeyName::insert, Modifier::shift)},
    {"L", named_key(KeyName::insert, Modifier::ctrl)},
    {"P", named_key(KeyName::del)},
    {"2K", named_key(KeyName::del, Modifier::shift)},
    {"2J", named_key(KeyName::home, Modifier::shift)},
    {"J", named_key(KeyName::end, Modifier::ctrl)},
    {"K", named_key(KeyName::end, Modifier::shift)},
    {"[A", named_key(KeyName::f1)},
    {"[B", named_key(KeyName::f2)},
    {"[C", named_key(KeyName::f3)},
    {"[D", named_key(KeyName::f4)},
    {"[E", named_key(KeyName::f5)},
}};

// Keys numbered by the first parameter of ESC [ n ~ (and of rxvt's ESC [ n $, ^ and @). 25..34
// are F13..F20, which rxvt, and the Linux console with its classic keymap, send for Shift+F3..F10
// (Shift+F1 and Shift+F2 are F11 and F12 there). Keymaps that put Shift+F1 on F13 exist too; one
// reading has to win, and this is the one terminfo's linux and rxvt entries share. 7 and 8 are
// rxvt's Home and End.
struct NumberedKey {
  std::uint8_t number = 0;
  Key key;
};

inline constexpr std::array<NumberedKey, 28> numbered_keys{{
    {1, named_key(KeyName::home)},
    {2, named_key(KeyName::insert)},
    {3, named_key(KeyName::del)},
    {4, named_key(KeyName::end)},
    {5, named_key(KeyName::page_up)},
    {6, named_key(KeyName::page_down)},
    {7, named_key(KeyName::home)},
    {8, named_key(KeyName::end)},
    {11, named_key(KeyName::f1)},
    {12, named_key(KeyName::f2)},
    {13, named_key(KeyName::f3)},
    {14, named_key(KeyName::f4)},
    {15, named_key(KeyName::f5)},
    {17, named_key(KeyName::f6)},
    {18, named_key(KeyName::f7)},
    {19, named_key(KeyName::f8)},
    {20, named_key(KeyName::f9)},
    {21, named_key(KeyName::f10)},
    {23, named_key(KeyName::f11)},
    {24, named_key(KeyName::f12)},
    {25, named_key(KeyName::f3, Modifier::shift)},
    {26, named_key(KeyName::f4, Modifier::shift)},
    {28, named_key(KeyName::f5, Modifier::shift)},
    {29, named_key(KeyName::f6, Modifier::shift)},
    {31, named_key(KeyName::f7, Modifier::shift)},
    {32, named_key(KeyName::f8, Modifier::shift)},
    {33, named_key(KeyName::f9, Modifier::shift)},
    {34, named_key(KeyName::f10, Modifier::shift)},
}};

// The codes of kitty's key reports (CSI code;mods u) and xterm's (CSI 27;mods;code ~) that name
// a key rather than a character: the keys whose control characters are theirs, and kitty's
// keypad, which it reports in private-use codes (its digit keys begin at kitty_keypad_0).
struct CodeKey {
  std::uint32_t code = 0;
  Key key;
};

// kitty's KP_0..KP_9 and KP_DECIMAL, in the order of keypad_digits (key.hpp), and the first of
// its keypad's cursor keys (KP_LEFT).
inline constexpr std::uint32_t kitty_keypad_0 = 57399;
inline constexpr std::uint32_t kitty_keypad_first_cursor = 57417;

inline constexpr std::array<CodeKey, 22> code_keys{{
    {9, named_key(KeyName::tab)},
    {13, named_key(KeyName::enter)},
    {27, named_key(KeyName::escape)},
    {127, named_key(KeyName::backspace)},
    {57410, named_key(KeyName::keypad_divide)},
    {57411, named_key(KeyName::keypad_multiply)},
    {57412, named_key(KeyName::keypad_minus)},
    {57413, named_key(KeyName::keypad_plus)},
    {57414, named_key(KeyName::keypad_enter)},
    {57415, character_key(U'=')},
    {57416, character_key(U',')},
    {57417, named_key(KeyName::left)},
    {57418, named_key(KeyName::right)},
    {57419, named_key(KeyName::up)},
    {57420, named_key(KeyName::down)},
    {57421, named_key(KeyName::page_up)},
    {57422, named_key(KeyName::page_down)},
    {57423, named_key(KeyName::home)},
    {57424, named_key(KeyName::end)},
    {57425, named_key(KeyName::insert)},
    {57426, named_key(KeyName::del)},
    {57427, named_key(KeyName::center)},
}};

// ---------------------------------------------------------------------------------------------
// The grammar of control sequences (ECMA-48): parameters, intermediates, a final byte

constexpr bool is_parameter(std::uint8_t byte) noexcept {
  return byte >= 0x30 && byte <= 0x3F;
}

constexpr bool is_intermediate(std::uint8_t byte) noexcept {
  return byte >= 0x20 && byte <= 0x2F;
}

constexpr bool is_final(std::uint8_t byte) noexcept {
  return byte >= 0x40 && byte <= 0x7E;
}

// One ';'-separated field: its number and its first ':'-separated sub-parameter.
struct Field {
  std::uint32_t value = 0;
  std::uint32_t sub = 0;
  bool given = false;
};

struct Parameters {
  std::array<Field, 3> fields{};
  std::size_t count = 0;
  bool valid = true;  // plain digits, ';' and ':', at most three fields
};

Parameters parse_parameters(Bytes bytes) noexcept {
  constexpr std::uint32_t saturation = 0xFFFFFF;  // past any code a key could have
  Parameters parameters;
  if (bytes.empty()) {
    return parameters;
  }
  parameters.count = 1;
  std::size_t subs = 0;
  for (const std::uint8_t byte : bytes) {
    Field& field = parameters.fields.at(parameters.count - 1);
    if (byte >= '0' && byte <= '9') {
      std::uint32_t& number = subs == 0 ? field.value : field.sub;
      if (subs <= 1) {
        number = std::min(saturation, number * 10 + (byte - '0'));
      }
      field.given = field.given || subs == 0;
    } else if (byte == ':') {
      ++subs;
    } else if (byte == ';' && parameters.count < parameters.fields.size()) {
      ++parameters.count;
      subs = 0;
    } else {
      parameters.valid = false;  // private markers (mouse, replies), intermediates, a 4th field
      return parameters;
    }
  }
  return parameters;
}

// The largest modifier parameter: 1 + every bit kitty reports (Shift, Alt, Ctrl, Super, Hyper,
// Meta, Caps Lock, Num Lock). A larger one is no key's.
constexpr std::uint32_t largest_modifier_parameter = 256;

constexpr std::optional<Modifiers> modifiers_of(std::uint32_t parameter) noexcept {
  if (parameter > largest_modifier_parameter) {
    return std::nullopt;
  }
  return Modifiers::from_parameter(parameter);
}

// The modifiers of a key named by its final byte: ESC [ 1 ; m x, or the older ESC [ m x and
// ESC O m x. Nothing when the parameters are no key's, such as the cursor position report
// ESC [ row ; column R, which would otherwise read as a modified F3.
constexpr std::optional<Modifiers> final_modifiers(const Parameters& parameters) noexcept {
  const auto& fields = parameters.fields;
  switch (parameters.count) {
    case 0:
      return Modifiers{};
    case 1:
      return modifiers_of(fields[0].value);
    case 2:
      if (fields[0].value <= 1) {
        return modifiers_of(fields[1].value);
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// Whether a key report's code is a character: a code point that is no surrogate and not one of
// the private-use codes that kitty gives its keys without a character (modifiers alone among them).
constexpr bool is_reported_character(std::uint32_t code) noexcept {
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  const bool private_use = code >= 0xE000 && code <= 0xF8FF;
  return code >= 0x20 && code <= last_code_point && !surrogate && !private_use;
}

// kitty's and xterm's report of a key by its code: a named key, or the character the key types
// (with Shift, the shifted character where the report gives it).
std::optional<Key> reported_key(const Field& code, Modifiers modifiers) noexcept {
  if (!code.given) {
    return std::nullopt;
  }
  if (code.value >= kitty_keypad_0 && code.value - kitty_keypad_0 < keypad_digits.size()) {
    return keypad_key(keypad_digits.at(code.value - kitty_keypad_0).character, modifiers);
  }
  if (const std::optional<Key> found = find_key(code_keys, &CodeKey::code, code.value)) {
    // kitty's keypad cursor keys are the digit keys with Num Lock off: with Alt, they too type
    // a character code. Keypad 5 has a name of its own, whose Alt row has no code either.
    const auto* digit =
        std::find_if(keypad_digits.begin(), keypad_digits.end(),
                     [&found](const KeypadDigit& row) { return row.cursor == found->name; });
    if (code.value >= kitty_keypad_first_cursor && digit != keypad_digits.end() &&
        found->name != KeyName::center && modifiers.has(Modifier::alt)) {
      return keypad_key(digit->character, modifiers);
    }
    return with(*found, modifiers);
  }
  if (code.value < 0x20) {
    return with(key_of_character(code.value, 0), modifiers);
  }
  if (!is_reported_character(code.value)) {
    return std::nullopt;
  }
  const bool shifted = modifiers.has(Modifier::shift) && is_reported_character(code.sub);
  return character_key(shifted ? code.sub : code.value, modifiers);
}

std::optional<Key> numbered_key(std::uint32_t number, Modifiers modifiers) noexcept {
  const std::optional<Key> numbered = find_key(numbered_keys, &NumberedKey::number, number);
  if (!numbered) {
    return std::nullopt;  // paste brackets (200, 201) and numbers no key sends
  }
  return with(*numbered, modifiers);
}

// The key that ESC [ `body` names, body being its parameter bytes and its final byte.
std::optional<Key> csi_key(Bytes body) noexcept {
  const auto* exact = std::find_if(exact_csi.begin(), exact_csi.end(), [body](const ExactKey& row) {
    return std::equal(row.body.begin(), row.body.end(), body.begin(), body.end(),
                      [](char expected, std::uint8_t byte) {
                        return static_cast<std::uint8_t>(expected) == byte;
                      });
  });
  if (exact != exact_csi.end()) {
    return exact->key;
  }
  const std::uint8_t final = body.back();
  const Parameters parameters = parse_parameters(body.first(body.size() - 1));
  const auto& fields = parameters.fields;
  constexpr std::uint32_t key_release = 3;  // kitty's event type; 1 is a press, 2 a repeat
  const std::optional<Modifiers> modifiers_given = modifiers_of(fields[1].value);
  if (!parameters.valid || fields[1].sub == key_release || !modifiers_given) {
    return std::nullopt;
  }
  const Modifiers reported = *modifiers_given;
  switch (final) {
    case '~':
      if (fields[0].value == 27 && parameters.count == 3) {  // xterm's modifyOtherKeys
        return reported_key(Field{.value = fields[2].value, .sub = 0, .given = fields[2].given},
                            reported);
      }
      return parameters.count <= 2 ? numbered_key(fields[0].value, reported) : std::nullopt;
    case '$':  // rxvt: Shift
      return parameters.count == 1 ? numbered_key(fields[0].value, Modifier::shift) : std::nullopt;
    case '^':  // rxvt: Ctrl
      return parameters.count == 1 ? numbered_key(fields[0].value, Modifier::ctrl) : std::nullopt;
    case '@':  // rxvt: Ctrl+Shift
      return parameters.count == 1 ? numbered_key(fields[0].value, Modifier::ctrl | Modifier::shift)
                                   : std::nullopt;
    case 'u':
      return reported_key(fields[0], reported);
    default:
      break;
  }
  std::optional<Key> found = find_final(cursor_finals, final);
  if (!found) {
    found = find_final(csi_finals, final);
  }
  const std::optional<Modifiers> modifiers = final_modifiers(parameters);
  if (!found || !modifiers) {
    return std::nullopt;
  }
  return with(*found, *modifiers);
}

// The key that ESC O `body` names, with `prefix`, the Alt of an Escape before it, which decides
// what a keypad digit key is.
std::optional<Key> ss3_key(Bytes body, Modifiers prefix) noexcept {
  const std::uint8_t final = body.back();
  const Parameters parameters = parse_parameters(body.first(body.size() - 1));
  const std::optional<Modifiers> parsed = final_modifiers(parameters);
  if (!parameters.valid || !parsed) {
    return std::nullopt;
  }
  const Modifiers modifiers = *parsed | prefix;
  const auto* digit = std::find_if(keypad_finals.begin(), keypad_finals.end(),
                                   [final](const KeypadFinal& row) { return row.final == final; });
  if (digit != keypad_finals.end()) {
    return keypad_key(digit->character, modifiers);
  }
  std::optional<Key> found = find_final(ss3_finals, final);
  if (!found) {
    found = find_final(cursor_finals, final);
  }
  if (!found) {
    return std::nullopt;
  }
  return with(*found, modifiers);
}

// rxvt ends Shift+key with '$' (ESC [ 3 $), a byte that elsewhere is an intermediate.
bool is_rxvt_shift_final(Bytes parameters, std::uint8_t byte) noexcept {
  return byte == '$' && !parameters.empty() &&
         std::all_of(parameters.begin(), parameters.end(),
                     [](std::uint8_t parameter) { return parameter >= '0' && parameter <= '9'; });
}

// The bytes of an X10 mouse report after ESC [ M: the button and the column and row, each plus
// 32, so never below 0x20. They come in the same write as the ESC [ M.
constexpr std::size_t mouse_report_length = 3;
constexpr std::uint8_t lowest_mouse_byte = 0x20;

// ESC [ M: an X10 mouse report when its three bytes follow within the wait; otherwise st's
// Ctrl+Delete, and what follows it (fewer than three bytes when the wait ran out, or a byte no
// report has, such as the Escape of the next Ctrl+Delete while the key repeats) begins the next
// key. `end` is the index after the M.
constexpr Decoded decode_csi_m(Bytes bytes, std::size_t end, bool wait_over,
                               Modifiers prefix) noexcept {
  const Bytes after = bytes.subspan(end, std::min(bytes.size() - end, mouse_report_length));
  const bool report_so_far = std::all_of(
      after.begin(), after.end(), [](std::uint8_t byte) { return byte >= lowest_mouse_byte; });
  if (report_so_far && after.size() == mouse_report_length) {
    return skip(end + mouse_report_length);
  }
  if (report_so_far && !wait_over) {
    return need_more(Unfinished::sequence);
  }
  return key(named_key(KeyName::del, prefix | Modifier::ctrl), end);
}

// A control sequence whose body begins at `start` (after ESC [, ESC O, or their 8-bit forms), up
// to its final byte, with `prefix`, the Alt of rxvt's Escape before it. The Linux console's
// ESC [ [ A..E has one byte after its '['.
Decoded decode_control_sequence(Bytes bytes, std::size_t start, bool is_csi, bool wait_over,
                                Modifiers prefix) noexcept {
  for (std::size_t index = start; index < bytes.size(); ++index) {
    const std::uint8_t byte = bytes[index];
    const Bytes parameters = bytes.subspan(start, index - start);
    std::size_t end = index + 1;
    if (is_csi && byte == '[' && index == start) {
      if (bytes.size() == end) {
        return unfinished(bytes, wait_over);
      }
      if (is_final(bytes[end])) {
        ++end;
      }
    } else if (is_csi && byte == 'M' && index == start) {
      return decode_csi_m(bytes, end, wait_over, prefix);
    } else if (!is_final(byte) && !(is_csi && is_rxvt_shift_final(parameters, byte))) {
      if (is_parameter(byte) || is_intermediate(byte)) {
        continue;
      }
      return skip(index);  // cut short: the byte that cut it begins what follows
    }
    const Bytes body = bytes.subspan(start, end - start);
    const std::optional<Key> pressed = is_csi ? csi_key(body) : ss3_key(body, prefix);
    return pressed ? key(with(*pressed, prefix), end) : skip(end);
  }
  return unfinished(bytes, wait_over);
}

// ---------------------------------------------------------------------------------------------
// Strings: OSC, DCS, APC, PM and SOS, which end with ST (ESC \ or its 8-bit form) or BEL

// Where a string ends in `bytes`, searched from `from`: the number of its bytes up to and with
// its terminator. An Escape that does not begin ST ends the string too, and begins what follows;
// one at the end of the bytes is not decided yet.
Rest string_rest(Bytes bytes, std::size_t from) noexcept {
  for (std::size_t index = from; index < bytes.size(); ++index) {
    const std::uint8_t byte = bytes[index];
    if (byte == bell || byte == string_terminator_8bit) {
      return {.used = index + 1, .ended = true};
    }
    if (byte == escape) {
      if (index + 1 == bytes.size()) {
        return {.used = index, .ended = false};
      }
      return bytes[index + 1] == '\\' ? Rest{.used = index + 2, .ended = true}
                                      : Rest{.used = index, .ended = true};
    }
  }
  return {.used = bytes.size(), .ended = false};
}

// A string, skipped whole. The wait running out ends it too, so that a string cut off without
// its terminator does not swallow the keys typed after it.
Decoded skip_string(Bytes bytes, std::size_t from, bool wait_over) noexcept {
  const Rest rest = string_rest(bytes, from);
  if (rest.ended) {
    return skip(rest.used);
  }
  return wait_over ? skip(bytes.size()) : need_more(Unfinished::string);
}

// ---------------------------------------------------------------------------------------------
// Escape

// ESC ESC: rxvt's Alt with a cursor or function key (ESC ESC [ A), or Alt+Escape.
Decoded decode_escape_escape(Bytes bytes, bool wait_over) noexcept {
  if (bytes.size() == 2 && !wait_over) {
    return need_more();
  }
  if (bytes.size() == 2 || (bytes[2] != '[' && bytes[2] != 'O')) {
    return key(named_key(KeyName::escape, Modifier::alt), 2);
  }
  if (bytes.size() == 3) {
    // ESC [ or ESC O alone after the first Escape: Alt with that character, as without it.
    return wait_over ? key(character_key(bytes[2], Modifier::alt), 3) : need_more();
  }
  return decode_control_sequence(bytes, 3, bytes[2] == '[', wait_over, Modifier::alt);
}

// The bytes after ESC: a control sequence, a string, or a key pressed with Alt.
Decoded decode_escape(Bytes bytes, bool wait_over, std::uint8_t erase) noexcept {
  if (bytes.size() == 1) {
    return wait_over ? key(named_key(KeyName::escape), 1) : need_more();
  }
  const std::uint8_t second = bytes[1];
  const bool introducer =
      second == '[' || second == 'O' ||
      string_introducers.find(static_cast<char>(second)) != std::string_view::npos;
  if (introducer && bytes.size() == 2) {
    // Nothing followed within the wait: Alt with the key of that character, as libtermkey reads
    // a lone ESC [.
    return wait_over ? key(character_key(second, Modifier::alt), 2) : need_more();
  }
  if (second == '[' || second == 'O') {
    return decode_control_sequence(bytes, 2, second == '[', wait_over, {});
  }
  if (introducer) {
    return skip_string(bytes, 2, wait_over);
  }
  if (second == escape) {
    return decode_escape_escape(bytes, wait_over);
  }
  if (is_8bit_introducer(second)) {
    return key(named_key(KeyName::escape), 1);  // Escape, then an 8-bit sequence or string
  }
  Decoded pressed = decode_character(bytes.subspan(1), wait_over, erase);
  if (pressed.verdict != Verdict::more) {
    pressed.key = with(pressed.key, Modifier::alt);
    ++pressed.used;
  }
  return pressed;
}

Decoded decode(Bytes bytes, bool wait_over, std::uint8_t erase) noexcept {
  if (bytes.empty()) {
    return need_more();
  }
  const std::uint8_t first = bytes[0];
  if (first == escape) {
    return decode_escape(bytes, wait_over, erase);
  }
  if (first == csi_8bit || first == ss3_8bit) {
    return decode_control_sequence(bytes, 1, first == csi_8bit, wait_over, {});
  }
  if (std::find(string_introducers_8bit.begin(), string_introducers_8bit.end(), first) !=
      string_introducers_8bit.end()) {
    return skip_string(bytes, 1, wait_over);
  }
  if (first == string_terminator_8bit) {
    return skip(1);
  }
  return decode_character(bytes, wait_over, erase);
}

}  // namespace

Decoded decode_key(Bytes bytes, bool wait_over, std::uint8_t erase) noexcept {
  Decoded decoded = decode(bytes, wait_over, erase);
  if (decoded.verdict == Verdict::key) {
    decoded.key = canonical(decoded.key);  // the other answers hold no key
  }
  return decoded;
}

Rest skip_rest(Bytes bytes, Unfinished what) noexcept {
  if (what == Unfinished::string) {
    return string_rest(bytes, 0);
  }
  for (std::size_t index = 0; index < bytes.size(); ++index) {
    const std::uint8_t byte = bytes[index];
    if (is_final(byte)) {
      return {.used = index + 1, .ended = true};
    }
    if (!is_parameter(byte) && !is_intermediate(byte)) {
      return {.used = index, .ended = true};
    }
  }
  return {.used = bytes.size(), .ended = false};
}

}  // namespace demo
