#ifndef DEMO_KEYS_KEY_BUFFER_HPP
#define DEMO_KEYS_KEY_BUFFER_HPP

#include <array>
#include <cstdint>
#include <optional>

#include "demo/keys/key_decoder.hpp"

namespace demo {

// What must survive between one call of the decoder and the next: the bytes read from the
// terminal that have not yet been handed out as keys, where they stand (at a key, or inside a
// sequence being skipped), and the PC scan code held for the read after a key without a
// character. It decides nothing about the terminal or the clock: its reader pushes the bytes it
// reads and says when a wait ran out. It holds at most `longest_sequence` bytes.
class KeyBuffer {
 public:
  // The next code read_key() returns: the held scan code if there is one, otherwise the code of
  // the first key that the buffered bytes make, dropping any bytes before it that make none, and
  // any key that has no PC code. Nothing when the buffered bytes are no whole key yet.
  [[nodiscard]] std::optional<int> next_key() noexcept;

  // Whether a key has begun, or a sequence is being skipped: the next byte is awaited only within
  // the wait, and when none comes, call wait_over().
  [[nodiscard]] bool mid_key() const noexcept;

  // Adds a byte that has just arrived. There is room for it whenever next_key() gave nothing.
  void push(std::uint8_t byte) noexcept;

  // Says that no byte arrived within the wait: the key that has begun has all its bytes.
  void wait_over() noexcept;

  // Says which byte the terminal's Backspace key sends: its erase character (0 for none).
  void set_erase(std::uint8_t erase) noexcept { situation.erase = erase; }

 private:
  std::array<std::uint8_t, longest_sequence> bytes{};
  std::size_t size = 0;
  Situation situation{};
  int held = 0;
};

}  // namespace demo

#endif  // DEMO_KEYS_KEY_BUFFER_HPP
