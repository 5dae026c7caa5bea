#ifndef DEMO_KEYS_KEY_BUFFER_HPP
#define DEMO_KEYS_KEY_BUFFER_HPP

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "demo/keys/key.hpp"
#include "demo/keys/key_decoder.hpp"

namespace demo {

// What must survive between one call of the decoder and the next: the bytes read from the
// terminal that have not yet been handed out as keys, whether the wait after the last of them ran
// out, and whether they are the rest of a sequence or string too long to hold, which is dropped
// as it arrives. It decides nothing about the terminal or the clock: its reader pushes the bytes
// it reads and says when a wait ran out. It holds at most `longest_sequence` bytes.
class KeyBuffer {
 public:
  // The first key that the buffered bytes make, dropping any bytes before it that make none.
  // Nothing when the buffered bytes are no whole key yet.
  [[nodiscard]] std::optional<Key> next_key() noexcept;

  // Whether a key has begun, or a long sequence is being dropped: the next byte is awaited only
  // within the wait, and when none comes, call wait_over().
  [[nodiscard]] bool mid_key() const noexcept;

  // Adds a byte that has just arrived, while room() is not 0.
  void push(std::uint8_t byte) noexcept;

  // How many bytes push() can take now: at least one whenever next_key() gave nothing.
  [[nodiscard]] std::size_t room() const noexcept { return bytes.size() - size; }

  // Says that no byte arrived within the wait: the key that has begun has all its bytes.
  void wait_over() noexcept;

  // Says which byte the terminal's Backspace key sends: its erase character (0 for none).
  void set_erase(std::uint8_t erase_character) noexcept { erase = erase_character; }

  // The bytes of the last key next_key() gave, for a person to see what the terminal sent.
  [[nodiscard]] std::span<const std::uint8_t> last_key_bytes() const noexcept {
    return {key_bytes.data(), key_size};
  }

 private:
  [[nodiscard]] std::span<const std::uint8_t> buffered() const noexcept {
    return {bytes.data(), size};
  }
  void drop(std::size_t count) noexcept;

  std::array<std::uint8_t, longest_sequence> bytes{};
  std::size_t size = 0;
  bool wait_ran_out = false;
  std::uint8_t erase = 0x7F;
  // What the bytes are the rest of: Unfinished::key when they begin a key of their own.
  Unfinished dropping = Unfinished::key;
  std::array<std::uint8_t, longest_sequence> key_bytes{};
  std::size_t key_size = 0;
};

}  // namespace demo

#endif  // DEMO_KEYS_KEY_BUFFER_HPP
