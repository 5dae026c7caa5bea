#ifndef DEMO_KEY_PRESS_HPP
#define DEMO_KEY_PRESS_HPP

// For a program that shows keys, such as the key viewer: each key press as read_key() reads it,
// with what it came as, read with the terminal held in raw mode for the program's whole run.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "demo/keys/console_key_decoder.hpp"
#include "demo/keys/key.hpp"
#include "demo/keys/key_decoder.hpp"
#if defined(_WIN32)
#include "demo/windows/raw_console.hpp"
#else
#include "demo/posix/raw_terminal.hpp"
#endif

namespace demo {

// The terminal read_key() reads, in raw mode while the object lives.
#if defined(_WIN32)
using RawInput = RawConsole;
#else
using RawInput = RawTerminal;
#endif

// What a key came as: the terminal's bytes on POSIX systems, the console record on Windows.
struct KeySent {
  std::array<std::uint8_t, longest_sequence> bytes{};
  std::size_t size = 0;
  ConsoleRecord record{};
};

// One key press as read_key() reads it, with what it came as.
struct KeyPress {
  Key key;  // the key, in the canonical form of key.hpp
  // What read_key() returns for it; nothing for a combination without a code, which read_key()
  // skips as no key press.
  std::optional<int> code{};
  int held = 0;  // after a 0, what the next read_key() call returns
  KeySent sent{};
};

// The terminal in raw mode from the object's construction to its destruction, as read_key()
// has it for one key: keys typed while the program does something else, such as writing its
// lines, wait in the terminal as keys and are never echoed, and Ctrl+C is a key at any speed.
// Output processing stays on, so that a line ends with "\n". The mode is put back when the
// object is destroyed, and when a signal ends or stops the process in between, as for
// read_key(). One object at a time, and no read_key() call while it lives.
class RawKeys {
 public:
  RawKeys() noexcept = default;

  // Whether the terminal is in raw mode: false when it cannot be used, as read_key() would
  // return -1.
  [[nodiscard]] bool is_raw() const noexcept { return input.is_raw(); }

 private:
  friend std::optional<KeyPress> read_key_press(RawKeys& terminal) noexcept;
  RawInput input;
};

// Waits for one key press as read_key() does, in the raw mode of `terminal`, and returns all of
// it at once, holding nothing for a later call; unlike read_key(), it also returns a key whose
// combination has no code. Nothing when read_key() would return -1.
[[nodiscard]] std::optional<KeyPress> read_key_press(RawKeys& terminal) noexcept;

}  // namespace demo

#endif  // DEMO_KEY_PRESS_HPP
