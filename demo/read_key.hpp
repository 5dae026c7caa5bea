#ifndef DEMO_READ_KEY_HPP
#define DEMO_READ_KEY_HPP

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "demo/keys/console_key_decoder.hpp"
#include "demo/keys/key.hpp"
#include "demo/keys/key_decoder.hpp"

namespace demo {

// Waits for one key press on the process's terminal, never standard input, with the terminal in
// raw mode (no line editing, no echo, no signal keys), restores the terminal's mode, and returns
// the key's code: a character's Unicode code point; or 0 for a key without a character, whose
// PC scan code the next call returns without waiting; or -1 when the terminal cannot be used.
// The mode is restored also when a signal ends or stops the process. On Windows the terminal is
// the console (CONIN$).
//
// What each key returns, what the signals do and what -1 covers: the manual page,
// docs/number-demo.1. Which bytes of which terminal read as which key: docs/keys.md.
//
// Example:
//   const int code = demo::read_key();  // 113 for q, 0 for Up, -1 without a terminal
//   if (code == 0) {
//     const int scan_code = demo::read_key();  // 72 for Up, at once
//   }
[[nodiscard]] int read_key() noexcept;

// One key press as read_key() reads it, with what it came as: for a program that shows keys.
struct KeyPress {
  Key key;  // the key, in the canonical form of key.hpp
  // What read_key() returns for it; nothing for a combination without a code, which read_key()
  // skips as no key press.
  std::optional<int> code{};
  int held = 0;  // after a 0, what the next read_key() call returns
  // What the key came as: the terminal's bytes on POSIX systems, the console record on Windows.
  std::array<std::uint8_t, longest_sequence> bytes{};
  std::size_t size = 0;
  ConsoleRecord record{};
};

// Waits for one key press as read_key() does, and returns all of it at once, holding nothing for
// a later call; unlike read_key(), it also returns a key whose combination has no code. Nothing
// when read_key() would return -1.
[[nodiscard]] std::optional<KeyPress> read_key_press() noexcept;

}  // namespace demo

#endif  // DEMO_READ_KEY_HPP
