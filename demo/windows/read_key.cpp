#include "demo/read_key.hpp"

#include <cassert>
#include <optional>

#include "demo/keys/console_key_decoder.hpp"
#include "demo/keys/pc_keys.hpp"
#include "demo/windows/raw_console.hpp"

namespace demo {
namespace {

// A key press and the record that completed it.
struct ConsolePress {
  Key key;
  ConsoleRecord record;
};

// The next key press that `taken` takes, read from the console in raw mode. Nothing when the
// console cannot be used.
std::optional<ConsolePress> next_press(Taken taken) noexcept {
  RawConsole console;
  if (!console.is_raw()) {
    return std::nullopt;
  }
  // Half a surrogate pair, or the digits of an Alt+keypad code, wait here for the next record.
  ConsolePending pending;
  for (;;) {
    const std::optional<ConsoleRecord> record = console.read_record();
    if (!record) {
      return std::nullopt;
    }
    const ConsoleDecoded decoded = decode_console_record(*record, pending);
    pending = decoded.pending;
    if (!decoded.key || !takes(taken, *decoded.key)) {
      continue;
    }
    if (!console.restore()) {
      return std::nullopt;
    }
    return ConsolePress{.key = *decoded.key, .record = *record};
  }
}

}  // namespace

int read_key() noexcept {
  // The held scan code: the only state kept between calls, as on POSIX terminals.
  static KeyCodes codes;
  if (const std::optional<int> held = codes.take_held()) {
    return *held;
  }
  const std::optional<ConsolePress> press = next_press(Taken::key_presses);
  if (!press) {
    return -1;
  }
  const std::optional<int> code = codes.press(press->key);
  assert(code && "next_press() gives only keys that have a code");
  return code.value_or(-1);
}

std::optional<KeyPress> read_key_press() noexcept {
  const std::optional<ConsolePress> console_press = next_press(Taken::every_key);
  if (!console_press) {
    return std::nullopt;
  }
  KeyPress press{.key = console_press->key, .record = console_press->record};
  KeyCodes codes;
  press.code = codes.press(press.key);
  press.held = codes.take_held().value_or(0);
  return press;
}

}  // namespace demo
