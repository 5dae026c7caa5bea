// The next key press from a POSIX terminal: the bytes it sends, read in raw mode and decoded.

#include "demo/key_source.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "demo/keys/key_buffer.hpp"
#include "demo/keys/pc_keys.hpp"
#include "demo/posix/raw_terminal.hpp"

namespace demo {

struct RawInput {
  RawTerminal terminal;
};

namespace {

// How long a key that has begun waits for its next byte: Escape alone is told from the start of
// a sequence by nothing but this. Terminals send a key's bytes in one write, so they arrive well
// within it; libtermkey and Neovim wait 50 ms, and this stays below that with room for the
// timer's slack.
constexpr std::chrono::milliseconds key_wait{40};

// The bytes read from the terminal but not yet handed out as keys.
KeyBuffer& pending_bytes() noexcept {
  static KeyBuffer pending;
  return pending;
}

// The terminal a RawKeys holds: one at a time, as its signal watch knows one terminal.
std::optional<RawInput>& held_input() noexcept {
  static std::optional<RawInput> held;
  return held;
}

// The first key the buffered bytes make that `taken` takes; the keys before it are dropped.
std::optional<SourcedPress> next_buffered_press(KeyBuffer& pending, Taken taken) noexcept {
  while (const std::optional<Key> key = pending.next_key()) {
    const PcCode code = pc_code(*key);
    if (takes(taken, code)) {
      SourcedPress press{.key = *key, .code = code, .sent = {}};
      const std::span<const std::uint8_t> bytes = pending.last_key_bytes();
      std::copy(bytes.begin(), bytes.end(), press.sent.bytes.begin());
      press.sent.size = bytes.size();
      return press;
    }
  }
  return std::nullopt;
}

// The next press that `taken` takes from `terminal`, in raw mode, which is put back after it
// unless `held`. Alone, a read takes one byte at a time, so that the bytes after its key are left
// in the terminal for whoever reads it next, such as the shell; in a held raw mode, as many as
// the buffer has room for, so that a burst of keys costs one wait and one read.
std::optional<SourcedPress> read_press(RawTerminal& terminal, bool held, KeyBuffer& pending,
                                       Taken taken) noexcept {
  if (!terminal.is_raw()) {
    return std::nullopt;
  }
  pending.set_erase(terminal.erase_character());
  std::array<std::uint8_t, longest_sequence> bytes{};
  for (;;) {
    const std::span<std::uint8_t> room(bytes.data(), held ? pending.room() : 1);
    const BytesRead read =
        terminal.read_bytes(room, pending.mid_key() ? std::optional(key_wait) : std::nullopt);
    switch (read.status) {
      case ReadStatus::bytes:
        for (std::size_t index = 0; index < read.count; ++index) {
          pending.push(bytes.at(index));
        }
        break;
      case ReadStatus::timed_out:
        pending.wait_over();
        break;
      case ReadStatus::closed:
        return std::nullopt;
    }
    if (std::optional<SourcedPress> press = next_buffered_press(pending, taken)) {
      if (!held && !terminal.restore()) {
        pending = KeyBuffer{};  // the terminal is unusable: hold nothing for a later call
        return std::nullopt;
      }
      return press;
    }
  }
}

}  // namespace

// A press that came in the same read as the one before it is handed out without the terminal.
std::optional<SourcedPress> next_press(Taken taken, RawInput* held) noexcept {
  KeyBuffer& pending = pending_bytes();
  if (std::optional<SourcedPress> press = next_buffered_press(pending, taken)) {
    return press;
  }
  if (held != nullptr) {
    return read_press(held->terminal, true, pending, taken);
  }
  RawTerminal terminal;
  return read_press(terminal, false, pending, taken);
}

RawKeys::RawKeys() noexcept {
  std::optional<RawInput>& held = held_input();
  if (!held) {
    input = &held.emplace();
  }
}

RawKeys::~RawKeys() {
  if (input != nullptr) {
    held_input().reset();
  }
}

bool RawKeys::is_raw() const noexcept {
  return input != nullptr && input->terminal.is_raw();
}

}  // namespace demo
