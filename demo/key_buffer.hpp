#ifndef DEMO_KEY_BUFFER_HPP
#define DEMO_KEY_BUFFER_HPP

#include <array>
#include <cstdint>
#include <optional>

#include "demo/key_decoder.hpp"

namespace demo {

// The bytes read from the terminal that have not yet been handed out as keys, and the PC scan
// code held for the read after a key without a character. It decides nothing about the terminal
// or the clock: its reader pushes the bytes it reads and says when a wait ran out.
class KeyBuffer {
 public:
  // The next key: the held scan code if there is one, otherwise the first key that the buffered
  // bytes make, dropping any bytes before it that make none. Nothing when the buffered bytes are
  // no whole key yet.
  [[nodiscard]] std::optional<int> next_key() noexcept;

  // Whether a key has begun: its next byte is awaited only within the wait, and when none comes,
  // call wait_over().
  [[nodiscard]] bool mid_key() const noexcept;

  // Adds a byte that has just arrived. There is room for it whenever next_key() gave nothing.
  void push(std::uint8_t byte) noexcept;

  // Says that no byte arrived within the wait: the key that has begun has all its bytes.
  void wait_over() noexcept;

 private:
  std::array<std::uint8_t, longest_sequence> bytes_{};
  std::size_t size_ = 0;
  Context context_ = Context::key_start;
  bool wait_over_ = false;
  int held_ = 0;
};

}  // namespace demo

#endif  // DEMO_KEY_BUFFER_HPP
