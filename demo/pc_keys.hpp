#ifndef DEMO_PC_KEYS_HPP
#define DEMO_PC_KEYS_HPP

// The codes of the PC keyboard convention (IBM PC BIOS, INT 16h): a key without a character reads
// as 0 followed by a second code, usually the key's scan code, which depends on the Shift, Ctrl or
// Alt key held with it. When several are held, Alt wins over Ctrl and Ctrl over Shift, as in the
// BIOS. Sources: IBM PC/XT Technical Reference, "Keyboard Extended Functions" (101/102-key
// keyboard); IBM PC and PS/2 BIOS Interface Technical Reference (F11, F12).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace demo {

// The modifier keys held with a key, as bit flags in the order of the xterm modifier parameter.
enum Modifier : std::uint8_t { shift = 1, alt = 2, ctrl = 4 };
using Modifiers = std::uint8_t;

// Keys that have no character and read as 0 followed by a second code.
// clang-format off
enum class SpecialKey : std::uint8_t {
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
  home, up, page_up, left, center, right, end, down, page_down, insert, del,
  tab,  // only with a modifier: Tab alone is the character 9
};
// clang-format on

// A key's second codes, alone and with each modifier; 0 where the convention has none, and such
// a press is no key at all.
struct ScanCodes {
  SpecialKey key;
  std::uint8_t plain;
  std::uint8_t shift;
  std::uint8_t ctrl;
  std::uint8_t alt;
};

// clang-format off
inline constexpr std::array<ScanCodes, 24> special_key_codes{{
    //                     plain shift ctrl alt
    {SpecialKey::f1,        59,   84,   94, 104},
    {SpecialKey::f2,        60,   85,   95, 105},
    {SpecialKey::f3,        61,   86,   96, 106},
    {SpecialKey::f4,        62,   87,   97, 107},
    {SpecialKey::f5,        63,   88,   98, 108},
    {SpecialKey::f6,        64,   89,   99, 109},
    {SpecialKey::f7,        65,   90,  100, 110},
    {SpecialKey::f8,        66,   91,  101, 111},
    {SpecialKey::f9,        67,   92,  102, 112},
    {SpecialKey::f10,       68,   93,  103, 113},
    {SpecialKey::f11,      133,  135,  137, 139},
    {SpecialKey::f12,      134,  136,  138, 140},
    {SpecialKey::home,      71,   71,  119, 151},
    {SpecialKey::up,        72,   72,  141, 152},
    {SpecialKey::page_up,   73,   73,  132, 153},
    {SpecialKey::left,      75,   75,  115, 155},
    {SpecialKey::center,     0,    0,  143,   0},  // keypad 5 without Num Lock
    {SpecialKey::right,     77,   77,  116, 157},
    {SpecialKey::end,       79,   79,  117, 159},
    {SpecialKey::down,      80,   80,  145, 160},
    {SpecialKey::page_down, 81,   81,  118, 161},
    {SpecialKey::insert,    82,   82,  146, 162},
    {SpecialKey::del,       83,   83,  147, 163},
    {SpecialKey::tab,        0,   15,  148, 165},
}};
// clang-format on

// The table is indexed by SpecialKey: each row stands at its key's place.
static_assert([] {
  for (std::size_t index = 0; index < special_key_codes.size(); ++index) {
    if (static_cast<std::size_t>(special_key_codes.at(index).key) != index) {
      return false;
    }
  }
  return special_key_codes.size() == static_cast<std::size_t>(SpecialKey::tab) + 1;
}());

// The second code of `key` pressed with `modifiers`, or 0 when the convention has none.
[[nodiscard]] constexpr std::uint8_t scan_code(SpecialKey key, Modifiers modifiers) noexcept {
  const ScanCodes& codes = special_key_codes.at(static_cast<std::size_t>(key));
  if ((modifiers & alt) != 0) {
    return codes.alt;
  }
  if ((modifiers & ctrl) != 0) {
    return codes.ctrl;
  }
  if ((modifiers & shift) != 0) {
    return codes.shift;
  }
  return codes.plain;
}

// The second code of NUL, typed as Ctrl+2 (or Ctrl+@, Ctrl+Space): it has no character code of
// its own, since 0 announces a second code, so it reads as 0 and then 3.
inline constexpr std::uint8_t nul_code = 3;

// The rows of a US keyboard whose keys have Alt codes, each with the code of its first key.
struct AltRow {
  std::string_view keys;
  std::uint8_t first_code;
};

inline constexpr std::array<AltRow, 4> alt_rows{{
    {"1234567890-=", 120},
    {"qwertyuiop[]", 16},
    {"asdfghjkl;'`", 30},
    {"\\zxcvbnm,./", 43},
}};

// The second code of Alt pressed with the key that types `character` on a US keyboard: letters
// (either case), digits, the unshifted punctuation, Backspace, Enter and Escape. 0 for any other
// character: a shifted symbol's key depends on the layout, and Alt with Space or with a control
// character has no code of its own. Alt with Tab is SpecialKey::tab.
[[nodiscard]] constexpr std::uint8_t alt_scan_code(char32_t character) noexcept {
  switch (character) {
    case U'\b':
    case U'\x7f':
      return 14;  // Backspace sends DEL or BS, depending on the terminal
    case U'\r':
      return 28;
    case U'\x1b':
      return 1;
    default:
      break;
  }
  if (character >= U'A' && character <= U'Z') {
    character += U'a' - U'A';
  }
  if (character > 0x7F) {
    return 0;
  }
  for (const AltRow& row : alt_rows) {
    const std::size_t column = row.keys.find(static_cast<char>(character));
    if (column != std::string_view::npos) {
      return static_cast<std::uint8_t>(row.first_code + column);
    }
  }
  return 0;
}

}  // namespace demo

#endif  // DEMO_PC_KEYS_HPP
