#include "demo/keys/key_decoder.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "demo/keys/terminal_keys.hpp"
#include "demo/keys/utf8.hpp"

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

// A character: UTF-8, or a byte that begins no valid UTF-8 sequence taken as its Latin-1 value.
Decoded decode_character(Bytes bytes, bool wait_over, std::uint8_t erase) noexcept {
  const Utf8 utf8 = decode_utf8(bytes);
  const Decoded lone_byte = key(key_of_character(bytes[0], erase), 1);
  switch (utf8.status) {
    case Utf8::Status::whole:
      return utf8.length == 1 ? lone_byte : key(character_key(utf8.code), utf8.length);
    case Utf8::Status::cut:
      return wait_over ? lone_byte : need_more();
    case Utf8::Status::invalid:
      break;
  }
  return lone_byte;
}

// ---------------------------------------------------------------------------------------------
// The meaning of control sequences: lookups in the tables of terminal_keys.hpp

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

// What the code of a key report is, where it is a character (key.hpp says why each form is read
// so).
enum class Reported : std::uint8_t {
  typed,  // the character typed: xterm's CSI 27;m;c ~
  key,    // the unshifted key: kitty's CSI c;m u, whose shifted field gives the typed character
};

// kitty's and xterm's report of a key by its code: a named key, or a character read as `reported`
// says.
std::optional<Key> reported_key(const Field& code, Modifiers modifiers,
                                Reported reported) noexcept {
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
    // A control character whose key code_keys does not name: canonical() makes it Ctrl with
    // its key.
    return character_key(code.value, modifiers);
  }
  if (!is_reported_character(code.value)) {
    return std::nullopt;
  }
  if (reported == Reported::typed) {
    return typed_key(code.value, modifiers);
  }
  if (modifiers.has(Modifier::shift) && is_reported_character(code.sub)) {
    return typed_key(code.sub, modifiers);
  }
  if (const std::optional<Key> letter = ctrl_letter_key(code.value, modifiers)) {
    return *letter;  // xterm's formatOtherKeys sends a capital with Caps Lock on
  }
  return character_key(code.value, modifiers);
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
        return reported_key(fields[2], reported, Reported::typed);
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
      return reported_key(fields[0], reported, Reported::key);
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
// 32, so never below 0x20. The terminal writes them with the ESC [ M, so they arrive within the
// wait.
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
