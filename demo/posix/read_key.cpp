#include "demo/read_key.hpp"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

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

// The bytes read from the terminal but not yet handed out as keys, which both readers share.
KeyBuffer& pending_bytes() noexcept {
  static KeyBuffer pending;
  return pending;
}

// The first key the buffered bytes make that `taken` takes; the keys before it are dropped.
std::optional<Key> next_buffered_press(KeyBuffer& pending, Taken taken) noexcept {
  while (const std::optional<Key> key = pending.next_key()) {
    if (takes(taken, *key)) {
      return key;
    }
  }
  return std::nullopt;
}

// The next key press: one that came in the same write as the one before it, or else one read
// from the terminal in raw mode. Nothing when the terminal cannot be used.
std::optional<Key> next_press(KeyBuffer& pending, Taken taken) noexcept {
  if (const std::optional<Key> key = next_buffered_press(pending, taken)) {
    return key;
  }
  RawTerminal terminal;
  if (!terminal.is_raw()) {
    return std::nullopt;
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
        return std::nullopt;
    }
    if (const std::optional<Key> key = next_buffered_press(pending, taken)) {
      if (!terminal.restore()) {
        pending = KeyBuffer{};  // the terminal is unusable: hold nothing for a later call
        return std::nullopt;
      }
      return key;
    }
  }
}

}  // namespace

int read_key() noexcept {
  // The held scan code: with the buffered bytes, the only state kept between calls.
  static KeyCodes codes;
  if (const std::optional<int> held = codes.take_held()) {
    return *held;
  }
  const std::optional<Key> key = next_press(pending_bytes(), Taken::key_presses);
  if (!key) {
    return -1;
  }
  const std::optional<int> code = codes.press(*key);
  assert(code && "next_press() gives only keys that have a code");
  return code.value_or(-1);
}

std::optional<KeyPress> read_key_press() noexcept {
  KeyBuffer& pending = pending_bytes();
  const std::optional<Key> key = next_press(pending, Taken::every_key);
  if (!key) {
    return std::nullopt;
  }
  KeyPress press{.key = *key};
  KeyCodes codes;
  press.code = codes.press(*key);
  press.held = codes.take_held().value_or(0);
  const std::span<const std::uint8_t> bytes = pending.last_key_bytes();
  std::copy(bytes.begin(), bytes.end(), press.bytes.begin());
  press.size = bytes.size();
  return press;
}

}  // namespace demo
