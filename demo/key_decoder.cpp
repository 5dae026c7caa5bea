#include "demo/key_decoder.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "demo/pc_keys.hpp"

namespace demo {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint8_t escape = 0x1B;
constexpr char32_t last_code_point = 0x10FFFF;

// ---------------------------------------------------------------------------------------------
// Answers

constexpr Decoded need_more() noexcept {
  return {};
}

constexpr Decoded skip(std::size_t used, Context next = Context::key_start) noexcept {
  return {.verdict = Verdict::skip, .used = used, .code = 0, .held = 0, .next = next};
}

constexpr Decoded character(char32_t code, std::size_t used) noexcept {
  return {.verdict = Verdict::key,
          .used = used,
          .code = static_cast<int>(code),
          .held = 0,
          .next = Context::key_start};
}

// A key without a character; one whose combination has no PC code is no key press at all.
constexpr Decoded special(std::uint8_t scan, std::size_t used) noexcept {
  if (scan == 0) {
    return skip(used);
  }
  return {
      .verdict = Verdict::key, .used = used, .code = 0, .held = scan, .next = Context::key_start};
}

constexpr Decoded special_key(SpecialKey key, Modifiers modifiers, std::size_t used) noexcept {
  return special(scan_code(key, modifiers), used);
}

// A control sequence that has not ended: wait for its rest, or skip it when the wait is over or
// when it has grown too long to be a key (its rest is then skipped as it arrives).
constexpr Decoded unfinished(Bytes bytes, bool wait_over) noexcept {
  if (wait_over) {
    return skip(bytes.size());
  }
  if (bytes.size() >= longest_sequence) {
    return skip(bytes.size(), Context::sequence_tail);
  }
  return need_more();
}

// ---------------------------------------------------------------------------------------------
// Characters and their modifiers

// The character that Ctrl turns `code` into, as terminals send it, or `code` itself.
constexpr char32_t with_ctrl(char32_t code) noexcept {
  if (code >= U'a' && code <= U'z') {
    return code - U'a' + 1;
  }
  if (code >= U'@' && code <= U'_') {  // Ctrl+@ is 0, Ctrl+[ 27 ... Ctrl+_ 31
    return code - U'@';
  }
  switch (code) {
    case U' ':
    case U'2':
      return 0;
    case U'6':
      return 30;
    case U'-':
    case U'/':
      return 31;
    case U'?':
      return 127;
    default:
      return code;
  }
}

constexpr char32_t with_shift(char32_t code, char32_t shifted) noexcept {
  if (shifted != 0) {
    return shifted;
  }
  if (code >= U'a' && code <= U'z') {
    return code - U'a' + U'A';
  }
  return code;
}

// A key that types `code` pressed with `modifiers`; `shifted` is the character Shift gives it
// where the terminal reports that (0 where not).
constexpr Decoded modified_character(char32_t code, char32_t shifted, Modifiers modifiers,
                                     std::size_t used) noexcept {
  if (code == U'\t' && modifiers != 0) {
    return special_key(SpecialKey::tab, modifiers, used);
  }
  if ((modifiers & alt) != 0) {
    if (const std::uint8_t scan = alt_scan_code(code); scan != 0) {
      return special(scan, used);
    }
  }
  if ((modifiers & ctrl) != 0) {
    code = with_ctrl(code);
  } else if ((modifiers & shift) != 0) {
    code = with_shift(code, shifted);
  }
  if (code == 0) {
    return special(nul_code, used);
  }
  return character(code, used);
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

Decoded decode_character(Bytes bytes, bool wait_over, Modifiers modifiers) noexcept {
  const std::uint8_t lead = bytes[0];
  const std::size_t length = utf8_length(lead);
  if (length <= 1) {
    return modified_character(lead, 0, modifiers, 1);  // ASCII, or a byte taken as Latin-1
  }
  char32_t code = lead & (0x7FU >> length);
  for (std::size_t index = 1; index < length; ++index) {
    if (index == bytes.size()) {
      return wait_over ? modified_character(lead, 0, modifiers, 1) : need_more();
    }
    if (!continues(lead, index, bytes[index])) {
      return modified_character(lead, 0, modifiers, 1);
    }
    code = (code << 6U) | (bytes[index] & 0x3FU);
  }
  return modified_character(code, 0, modifiers, length);
}

// ---------------------------------------------------------------------------------------------
// Control sequences: ESC [ (CSI) and ESC O (SS3)

constexpr bool is_parameter_or_intermediate(std::uint8_t byte) noexcept {
  return byte >= 0x20 && byte <= 0x3F;
}

constexpr bool is_final(std::uint8_t byte) noexcept {
  return byte >= 0x40 && byte <= 0x7E;
}

constexpr Modifiers modifiers_from(std::uint32_t parameter) noexcept {
  return parameter >= 2 ? static_cast<Modifiers>((parameter - 1) & (shift | alt | ctrl)) : 0;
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

// Keys that a final byte names on its own: ESC [ x and ESC O x, with optional modifiers.
struct FinalKey {
  std::uint8_t final;
  SpecialKey key;
  Modifiers implied;
};

template <std::size_t N>
constexpr const FinalKey* find_final(const std::array<FinalKey, N>& table, std::uint8_t final) {
  const auto* row = std::find_if(table.begin(), table.end(),
                                 [final](const FinalKey& key) { return key.final == final; });
  return row == table.end() ? nullptr : row;
}

inline constexpr std::array<FinalKey, 11> cursor_finals{{
    {'A', SpecialKey::up, 0},
    {'B', SpecialKey::down, 0},
    {'C', SpecialKey::right, 0},
    {'D', SpecialKey::left, 0},
    {'H', SpecialKey::home, 0},
    {'F', SpecialKey::end, 0},
    {'E', SpecialKey::center, 0},
    {'P', SpecialKey::f1, 0},
    {'Q', SpecialKey::f2, 0},
    {'R', SpecialKey::f3, 0},
    {'S', SpecialKey::f4, 0},
}};

// rxvt sends Shift+arrows as ESC [ a..d, the Linux console keypad 5 as ESC [ G.
inline constexpr std::array<FinalKey, 6> csi_finals{{
    {'a', SpecialKey::up, shift},
    {'b', SpecialKey::down, shift},
    {'c', SpecialKey::right, shift},
    {'d', SpecialKey::left, shift},
    {'G', SpecialKey::center, 0},
    {'Z', SpecialKey::tab, shift},
}};

// rxvt sends Ctrl+arrows as ESC O a..d.
inline constexpr std::array<FinalKey, 4> ss3_finals{{
    {'a', SpecialKey::up, ctrl},
    {'b', SpecialKey::down, ctrl},
    {'c', SpecialKey::right, ctrl},
    {'d', SpecialKey::left, ctrl},
}};

// Keys numbered by the first parameter of ESC [ n ~ (and of rxvt's ESC [ n $, ^ and @). 25..34
// are F13..F20, which rxvt, and the Linux console with its classic keymap, send for Shift+F3..F10
// (Shift+F1 and Shift+F2 are F11 and F12 there). Keymaps that put Shift+F1 on F13 exist too; one
// reading has to win, and this is the one terminfo's linux and rxvt entries share.
struct NumberedKey {
  std::uint8_t number;
  SpecialKey key;
  Modifiers implied;
};

inline constexpr std::array<NumberedKey, 28> numbered_keys{{
    {1, SpecialKey::home, 0},     {2, SpecialKey::insert, 0},  {3, SpecialKey::del, 0},
    {4, SpecialKey::end, 0},      {5, SpecialKey::page_up, 0}, {6, SpecialKey::page_down, 0},
    {7, SpecialKey::home, 0},     {8, SpecialKey::end, 0},     {11, SpecialKey::f1, 0},
    {12, SpecialKey::f2, 0},      {13, SpecialKey::f3, 0},     {14, SpecialKey::f4, 0},
    {15, SpecialKey::f5, 0},      {17, SpecialKey::f6, 0},     {18, SpecialKey::f7, 0},
    {19, SpecialKey::f8, 0},      {20, SpecialKey::f9, 0},     {21, SpecialKey::f10, 0},
    {23, SpecialKey::f11, 0},     {24, SpecialKey::f12, 0},    {25, SpecialKey::f3, shift},
    {26, SpecialKey::f4, shift},  {28, SpecialKey::f5, shift}, {29, SpecialKey::f6, shift},
    {31, SpecialKey::f7, shift},  {32, SpecialKey::f8, shift}, {33, SpecialKey::f9, shift},
    {34, SpecialKey::f10, shift},
}};

Decoded numbered_key(std::uint32_t number, Modifiers modifiers, std::size_t used) noexcept {
  const auto* row = std::find_if(numbered_keys.begin(), numbered_keys.end(),
                                 [number](const NumberedKey& key) { return key.number == number; });
  if (row == numbered_keys.end()) {
    return skip(used);  // paste brackets (200, 201) and numbers no key sends
  }
  return special_key(row->key, row->implied | modifiers, used);
}

// The modifiers of a cursor or function key: ESC [ 1 ; m x, or the older ESC [ m x and ESC O m x.
constexpr Modifiers cursor_modifiers(const Parameters& parameters) noexcept {
  if (parameters.count == 1 && parameters.fields[0].value >= 2) {
    return modifiers_from(parameters.fields[0].value);
  }
  return modifiers_from(parameters.fields[1].value);
}

// A key from a final byte alone, found in the common table or in the introducer's own table.
template <std::size_t N>
Decoded final_key(const Parameters& parameters, std::uint8_t final, Modifiers modifiers,
                  const std::array<FinalKey, N>& own_finals, std::size_t used) noexcept {
  const FinalKey* row = find_final(cursor_finals, final);
  if (row == nullptr) {
    row = find_final(own_finals, final);
  }
  // Modified keys send 1 as the first of two parameters; anything else is no key, such as the
  // cursor position report ESC [ row ; column R, which would otherwise read as a modified F3.
  const bool two_parameters = parameters.count == 2;
  if (row == nullptr || parameters.count > 2 ||
      (two_parameters && parameters.fields[0].value > 1)) {
    return skip(used);
  }
  return special_key(row->key, row->implied | modifiers | cursor_modifiers(parameters), used);
}

// Whether a key report's code is a character: a code point that is no surrogate and not one of
// the private-use codes that kitty gives its keys without a character (modifiers alone among them).
constexpr bool is_reported_character(std::uint32_t code) noexcept {
  constexpr char32_t first_functional = 0xE000;
  constexpr char32_t last_functional = 0xF8FF;
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  const bool functional = code >= first_functional && code <= last_functional;
  return code <= last_code_point && !surrogate && !functional;
}

// kitty's and xterm's report of a key by its code point: ESC [ code[:shifted] ; mods[:event] u.
Decoded code_point_key(const Field& key, Modifiers modifiers, std::size_t used) noexcept {
  if (!key.given || !is_reported_character(key.value)) {
    return skip(used);
  }
  const char32_t shifted = is_reported_character(key.sub) ? key.sub : 0;
  return modified_character(key.value, shifted, modifiers, used);
}

Decoded csi_key(Bytes parameter_bytes, std::uint8_t final, Modifiers modifiers,
                std::size_t used) noexcept {
  const Parameters parameters = parse_parameters(parameter_bytes);
  const auto& fields = parameters.fields;
  constexpr std::uint32_t key_release = 3;  // kitty's event type; 1 is a press, 2 a repeat
  if (!parameters.valid || fields[1].sub == key_release) {
    return skip(used);
  }
  const Modifiers reported = modifiers | modifiers_from(fields[1].value);
  switch (final) {
    case '~':
      if (fields[0].value == 27 && parameters.count == 3) {  // xterm's modifyOtherKeys
        return code_point_key(Field{.value = fields[2].value, .sub = 0, .given = fields[2].given},
                              reported, used);
      }
      return parameters.count <= 2 ? numbered_key(fields[0].value, reported, used) : skip(used);
    case '$':  // rxvt: Shift
      return parameters.count == 1 ? numbered_key(fields[0].value, modifiers | shift, used)
                                   : skip(used);
    case '^':  // rxvt: Ctrl
      return parameters.count == 1 ? numbered_key(fields[0].value, modifiers | ctrl, used)
                                   : skip(used);
    case '@':  // rxvt: Ctrl+Shift
      return parameters.count == 1 ? numbered_key(fields[0].value, modifiers | ctrl | shift, used)
                                   : skip(used);
    case 'u':
      return code_point_key(fields[0], reported, used);
    default:
      return final_key(parameters, final, modifiers, csi_finals, used);
  }
}

// The Linux console's F1..F5: ESC [ [ A..E.
Decoded decode_linux_function_key(Bytes bytes, bool wait_over, Modifiers modifiers) noexcept {
  constexpr std::size_t final_at = 3;
  if (bytes.size() == final_at) {
    return unfinished(bytes, wait_over);
  }
  const std::uint8_t final = bytes[final_at];
  if (final >= 'A' && final <= 'E') {
    const auto key = static_cast<SpecialKey>(static_cast<int>(SpecialKey::f1) + (final - 'A'));
    return special_key(key, modifiers, final_at + 1);
  }
  return skip(is_final(final) ? final_at + 1 : final_at);
}

// An X10 mouse report, ESC [ M and three raw bytes of button and position, is no key.
constexpr Decoded skip_x10_mouse_report(Bytes bytes, bool wait_over) noexcept {
  constexpr std::size_t length = 6;
  if (bytes.size() < length) {
    return wait_over ? skip(bytes.size()) : need_more();
  }
  return skip(length);
}

// rxvt ends Shift+key with '$' (ESC [ 3 $), a byte that elsewhere is an intermediate.
bool is_rxvt_shift_final(Bytes parameters, std::uint8_t byte) noexcept {
  return byte == '$' && !parameters.empty() &&
         std::all_of(parameters.begin(), parameters.end(),
                     [](std::uint8_t parameter) { return parameter >= '0' && parameter <= '9'; });
}

// ESC [ ..., from its introducer to its final byte.
Decoded decode_csi(Bytes bytes, bool wait_over, Modifiers modifiers) noexcept {
  constexpr std::size_t start = 2;
  if (bytes.size() > start && bytes[start] == '[') {
    return decode_linux_function_key(bytes, wait_over, modifiers);
  }
  if (bytes.size() > start && bytes[start] == 'M') {
    return skip_x10_mouse_report(bytes, wait_over);
  }
  for (std::size_t index = start; index < bytes.size(); ++index) {
    const std::uint8_t byte = bytes[index];
    const Bytes parameters = bytes.subspan(start, index - start);
    if (is_final(byte) || is_rxvt_shift_final(parameters, byte)) {
      return csi_key(parameters, byte, modifiers, index + 1);
    }
    if (!is_parameter_or_intermediate(byte)) {
      return skip(index);  // cut short: the byte that cut it begins what follows
    }
  }
  return unfinished(bytes, wait_over);
}

// The application keypad (SS3 j..y, M, X, I) types characters: * + , - . / 0..9, Enter, = and Tab.
constexpr char32_t keypad_character(std::uint8_t final) noexcept {
  constexpr std::string_view keypad = "*+,-./0123456789";
  if (final >= 'j' && final <= 'y') {
    return static_cast<char32_t>(keypad[final - 'j']);
  }
  switch (final) {
    case 'M':
      return U'\r';
    case 'X':
      return U'=';
    case 'I':
      return U'\t';
    default:
      return 0;
  }
}

// ESC O ..., from its introducer to its final byte.
Decoded decode_ss3(Bytes bytes, bool wait_over, Modifiers modifiers) noexcept {
  constexpr std::size_t start = 2;
  for (std::size_t index = start; index < bytes.size(); ++index) {
    const std::uint8_t byte = bytes[index];
    if (is_final(byte)) {
      const std::size_t used = index + 1;
      const Parameters parameters = parse_parameters(bytes.subspan(start, index - start));
      if (!parameters.valid) {
        return skip(used);
      }
      if (const char32_t typed = keypad_character(byte); typed != 0) {
        return modified_character(typed, 0, modifiers | cursor_modifiers(parameters), used);
      }
      return final_key(parameters, byte, modifiers, ss3_finals, used);
    }
    if (byte < 0x30 || byte > 0x3F) {
      return skip(index);
    }
  }
  return unfinished(bytes, wait_over);
}

// The bytes after ESC: a control sequence, or a key pressed with Alt.
Decoded decode_escape(Bytes bytes, bool wait_over, Modifiers modifiers) noexcept {
  if (bytes.size() == 1) {
    return wait_over ? modified_character(escape, 0, modifiers, 1) : need_more();
  }
  switch (bytes[1]) {
    case '[':
      return decode_csi(bytes, wait_over, modifiers);
    case 'O':
      return decode_ss3(bytes, wait_over, modifiers);
    case escape: {
      // rxvt sends Alt+cursor keys as ESC ESC [ A; ESC ESC alone is Alt+Escape.
      if (bytes.size() == 2 && !wait_over) {
        return need_more();
      }
      if (bytes.size() == 2 || (bytes[2] != '[' && bytes[2] != 'O')) {
        return modified_character(escape, 0, modifiers | alt, 2);
      }
      Decoded sequence = decode_escape(bytes.subspan(1), wait_over, modifiers | alt);
      if (sequence.verdict == Verdict::more) {
        return bytes.size() >= longest_sequence ? skip(bytes.size(), Context::sequence_tail)
                                                : sequence;
      }
      ++sequence.used;
      return sequence;
    }
    default: {
      Decoded key = decode_character(bytes.subspan(1), wait_over, modifiers | alt);
      if (key.verdict != Verdict::more) {
        ++key.used;
      }
      return key;
    }
  }
}

// The rest of a sequence that was skipped for being too long: up to and with its final byte.
Decoded skip_sequence_tail(Bytes bytes, bool wait_over) noexcept {
  for (std::size_t index = 0; index < bytes.size(); ++index) {
    const std::uint8_t byte = bytes[index];
    if (is_final(byte)) {
      return skip(index + 1);
    }
    if (!is_parameter_or_intermediate(byte)) {
      return index == 0 ? decode_key(bytes, wait_over) : skip(index);
    }
  }
  return skip(bytes.size(), wait_over ? Context::key_start : Context::sequence_tail);
}

}  // namespace

Decoded decode_key(Bytes bytes, bool wait_over, Context context) noexcept {
  if (bytes.empty()) {
    return need_more();
  }
  if (bytes.size() > longest_sequence) {
    // What a key may be is decided on its first bytes, as if they had come alone; the wait had
    // not run out after them, as another byte followed.
    bytes = bytes.first(longest_sequence);
    wait_over = false;
  }
  if (context == Context::sequence_tail) {
    return skip_sequence_tail(bytes, wait_over);
  }
  if (bytes[0] == escape) {
    return decode_escape(bytes, wait_over, 0);
  }
  return decode_character(bytes, wait_over, 0);
}

}  // namespace demo
