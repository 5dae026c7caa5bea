#ifndef DEMO_TESTS_HELD_CODES_HPP
#define DEMO_TESTS_HELD_CODES_HPP

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace demo::test {

// Every scan code the PC keyboard BIOS (INT 16h, the enhanced call AH=10h) reports with a
// character code of 0: the second code a key without a character may hold. Written from the
// BIOS's published tables (HelpPC's "INT 16 - Keyboard Scan Codes", PC DOS Retro's "scancodes",
// IBM's BIOS Interface Technical Reference for F11 and F12), not from the program's own table,
// so that a code the program makes up is found.
inline constexpr std::array<std::pair<std::uint8_t, std::uint8_t>, 21> bios_held_ranges = {{
    {1, 1},      // Alt+Esc
    {3, 3},      // Ctrl+2 (NUL)
    {14, 28},    // Alt+Backspace, Shift+Tab, Alt+Q..P, Alt+[ ], Alt+Enter
    {30, 41},    // Alt+A..L, Alt+; ' `
    {43, 53},    // Alt+\, Alt+Z..M, Alt+, . /
    {55, 55},    // Alt+keypad *
    {59, 68},    // F1..F10
    {71, 83},    // Home, Up, PgUp, Alt+keypad -, Left, keypad 5, Right, Alt+keypad +, End, Down,
                 // PgDn, Insert, Delete
    {84, 113},   // Shift, Ctrl and Alt with F1..F10
    {114, 119},  // Ctrl+PrtSc, Ctrl+Left, Ctrl+Right, Ctrl+End, Ctrl+PgDn, Ctrl+Home
    {120, 131},  // Alt+1..0, Alt+-, Alt+=
    {132, 140},  // Ctrl+PgUp, F11, F12, and Shift, Ctrl and Alt with them
    {141, 150},  // Ctrl+Up, Ctrl+keypad - 5 +, Ctrl+Down, Ctrl+Insert, Ctrl+Delete, Ctrl+Tab,
                 // Ctrl+keypad / *
    {151, 153},  // Alt+Home, Alt+Up, Alt+PgUp
    {155, 155},  // Alt+Left
    {157, 157},  // Alt+Right
    {159, 161},  // Alt+End, Alt+Down, Alt+PgDn
    {162, 163},  // Alt+Insert, Alt+Delete
    {164, 164},  // Alt+keypad /
    {165, 165},  // Alt+Tab
    {166, 166},  // Alt+keypad Enter
}};

inline constexpr std::array<bool, 256> held_codes = [] {
  std::array<bool, 256> codes{};
  for (const auto& [first, last] : bios_held_ranges) {
    for (int code = first; code <= last; ++code) {
      codes.at(static_cast<std::size_t>(code)) = true;
    }
  }
  return codes;
}();

}  // namespace demo::test

#endif  // DEMO_TESTS_HELD_CODES_HPP
