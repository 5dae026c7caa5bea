#include "demo/read_key.hpp"

#include <chrono>
#include <optional>

#include "demo/keys/key_buffer.hpp"
#include "demo/posix/raw_terminal.hpp"

namespace demo {
namespace {

// How long a key that has begun waits for its next byte: Escape alone is told from the start of
// a sequence by nothing but this. Terminals send a key's bytes in one write, so they arrive well
// within it; libtermkey and Neovim wait 50 ms, and this stays below that with room for the
// timer's slack.
constexpr std::chrono::milliseconds key_wait{40};

}  // namespace

int read_key() noexcept {
  // Bytes read but not yet returned, and the held scan code: the only state kept between calls.
  static KeyBuffer pending;
  if (const std::optional<int> key = pending.next_key()) {
    return *key;
  }
  RawTerminal terminal;
  if (!terminal.is_raw()) {
    return -1;
  }
  pending.set_erase(terminal.erase_character());
  for (;;) {
    const ByteRead read =
        terminal.read_byte(pending.mid_key() ? std::optional(key_wait) : std::nullopt);
    switch (read.status) {
      case ReadStatus::byte:
        pending.push(read.byte);
        break;
      case ReadStatus::timed_out:
        pending.wait_over();
        break;
      case ReadStatus::closed:
        return -1;
    }
    if (const std::optional<int> key = pending.next_key()) {
      if (!terminal.restore()) {
        pending = KeyBuffer{};  // the terminal is unusable: hold nothing for a later call
        return -1;
      }
      return *key;
    }
  }
}

}  // namespace demo
