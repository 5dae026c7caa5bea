// read_key() and read_key_press(), for both platforms: each waits for the next press
// (key_source.hpp) and makes the codes of its Key.

#include "demo/read_key.hpp"

#include <cassert>
#include <optional>

#include "demo/key_press.hpp"
#include "demo/key_source.hpp"
#include "demo/keys/pc_keys.hpp"

namespace demo {

int read_key() noexcept {
  // The held scan code: with the bytes a POSIX terminal sent ahead, the only state kept between
  // calls.
  static KeyCodes codes;
  if (const std::optional<int> held = codes.take_held()) {
    return *held;
  }
  const std::optional<SourcedPress> press = next_press(Taken::key_presses, nullptr);
  if (!press) {
    return -1;
  }
  const std::optional<int> code = codes.press(press->code);
  assert(code && "next_press() gives only keys that have a code");
  return code.value_or(-1);
}

std::optional<KeyPress> read_key_press(RawKeys& terminal) noexcept {
  if (!terminal.is_raw()) {
    return std::nullopt;
  }
  const std::optional<SourcedPress> press = next_press(Taken::every_key, terminal.input);
  if (!press) {
    return std::nullopt;
  }
  KeyCodes codes;
  const std::optional<int> code = codes.press(press->code);
  return KeyPress{
      .key = press->key, .code = code, .held = codes.take_held().value_or(0), .sent = press->sent};
}

}  // namespace demo
