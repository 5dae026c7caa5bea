#ifndef DEMO_READ_KEY_HPP
#define DEMO_READ_KEY_HPP

namespace demo {

// Waits for one key press on the process's terminal, never standard input, with the terminal in
// raw mode (no line editing, no echo, no signal keys), restores the terminal's mode, and returns
// the key's code: a character's Unicode code point; or 0 for a key without a character, whose
// PC scan code the next call returns without waiting; or -1 when the terminal cannot be used.
// The mode is restored also when a signal ends or stops the process, in whichever thread it
// arrives; the caller's own signal handling, mask and alternate signal stack are as before when
// the call returns (demo/posix/terminal_signals.hpp). On Windows the terminal is the console
// (CONIN$).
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

}  // namespace demo

#endif  // DEMO_READ_KEY_HPP
