// The next key press from the Windows console: its input records, read in raw mode and decoded.

#include "demo/key_source.hpp"

#include <optional>

#include "demo/keys/console_key_decoder.hpp"
#include "demo/keys/pc_keys.hpp"
#include "demo/windows/raw_console.hpp"

namespace demo {

struct RawInput {
  RawConsole console;
};

namespace {

// The console a RawKeys holds: one at a time, as its control handler knows one console.
std::optional<RawInput>& held_input() noexcept {
  static std::optional<RawInput> held;
  return held;
}

// The next press that `taken` takes from `console`, in raw mode, which is put back after it
// unless `held`.
std::optional<SourcedPress> read_press(RawConsole& console, bool held, Taken taken) noexcept {
  if (!console.is_raw()) {
    return std::nullopt;
  }
  // Half a surrogate pair, and what the release of Alt carries (an Alt+keypad code's character,
  // a pasted one), wait here for the next record. Each read begins afresh: the release of an Alt
  // pressed before it, such as wine's repeat of Alt+x's x, carries no key.
  ConsolePending pending;
  for (;;) {
    const std::optional<ConsoleRecord> record = console.read_record();
    if (!record) {
      return std::nullopt;
    }
    const ConsoleDecoded decoded = decode_console_record(*record, pending);
    pending = decoded.pending;
    if (!decoded.key) {
      continue;
    }
    const PcCode code = pc_code(*decoded.key);
    if (!takes(taken, code)) {
      continue;
    }
    if (!held && !console.restore()) {
      return std::nullopt;
    }
    return SourcedPress{.key = *decoded.key, .code = code, .sent = {.record = *record}};
  }
}

}  // namespace

std::optional<SourcedPress> next_press(Taken taken, RawInput* held) noexcept {
  if (held != nullptr) {
    return read_press(held->console, true, taken);
  }
  RawConsole console;
  return read_press(console, false, taken);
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
  return input != nullptr && input->console.is_raw();
}

}  // namespace demo
