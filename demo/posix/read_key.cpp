#include "demo/read_key.hpp"

#include <chrono>
#include <optional>

#include "demo/keys/key_buffer.hpp"
#include "demo/keys/pc_keys.hpp"
#include "demo/posix/raw_terminal.hpp"

namespace demo {
namespace {

// How long a key that has begun waits for its next byte: Escape alone is told from the start of
// a sequence by nothing but this. Terminals send a key's bytes in one write, so they arrive well
// within it; libtermkey and Neovim wait 50 ms, and this stays below that with room for the
// timer's slack.
constexpr std::chrono::milliseconds key_wait{40};

// The first code of the first key the buffered bytes make; a combination without a code is no
// key press, and the key after it is taken.
std::optional<int> next_code(KeyBuffer& pending, KeyCodes& codes) noexcept {
  while (const std::optional<Key> key = pending.next_key()) {
    if (const std::optional<int> code = codes.press(*key)) {
      return code;
    }
  }
  return std::nullopt;
}

}  // namespace

int read_key() noexcept {
  // Bytes read but not yet returned, and the held scan code: the only state kept between calls.
  static KeyBuffer pending;
  static KeyCodes codes;
  if (const std::optional<int> held = codes.take_held()) {
    return *held;
  }
  if (const std::optional<int> code = next_code(pending, codes)) {
    return *code;  // a key that came in the same write as the one before it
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
    if (const std::optional<int> code = next_code(pending, codes)) {
      if (!terminal.restore()) {
        pending = KeyBuffer{};  // the terminal is unusable: hold nothing for a later call
        codes = KeyCodes{};
        return -1;
      }
      return *code;
    }
  }
}

}  // namespace demo
