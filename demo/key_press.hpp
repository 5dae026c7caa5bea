#ifndef DEMO_KEY_PRESS_HPP
#define DEMO_KEY_PRESS_HPP

// For a program that shows keys, such as the key viewer: each key press as read_key() reads it,
// with what it came as, read with the terminal held in raw mode for the program's whole run.

#include <optional>

#include "demo/keys/key.hpp"
#if defined(_WIN32)
#include "demo/keys/console_key_decoder.hpp"
#else
#include <array>
#include <cstddef>
#include <cstdint>

#include "demo/keys/key_decoder.hpp"
#endif

namespace demo {

// The terminal a RawKeys holds in raw mode: each platform's key source defines it, over the
// POSIX terminal or the Windows console.
struct RawInput;

// What a key came as, as the platform has it: the console record on Windows, the terminal's
// bytes elsewhere (the first `size` of `bytes`).
#if defined(_WIN32)
struct KeySent {
  ConsoleRecord record{};
};
#else
struct KeySent {
  std::array<std::uint8_t, longest_sequence> bytes{};
  std::size_t size = 0;
};
#endif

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
// read_key(). One object at a time, and no read_key() call while it lives: while one holds the
// terminal, another is not raw.
class RawKeys {
 public:
  RawKeys() noexcept;
  ~RawKeys();
  RawKeys(const RawKeys&) = delete;
  RawKeys& operator=(const RawKeys&) = delete;
  RawKeys(RawKeys&&) = delete;
  RawKeys& operator=(RawKeys&&) = delete;

  // Whether the terminal is in raw mode: false when it cannot be used, as read_key() would
  // return -1.
  [[nodiscard]] bool is_raw() const noexcept;

 private:
  friend std::optional<KeyPress> read_key_press(RawKeys& terminal) noexcept;
  RawInput* input = nullptr;  // the platform's one held terminal, while this object holds it
};

// Waits for one key press as read_key() does, in the raw mode of `terminal`, and returns all of
// it at once, holding nothing for a later call; unlike read_key(), it also returns a key whose
// combination has no code. Nothing when read_key() would return -1.
[[nodiscard]] std::optional<KeyPress> read_key_press(RawKeys& terminal) noexcept;

}  // namespace demo

#endif  // DEMO_KEY_PRESS_HPP
