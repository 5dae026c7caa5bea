#include "demo/read_key.hpp"

#include <optional>

#include "demo/keys/console_key_decoder.hpp"
#include "demo/keys/pc_keys.hpp"
#include "demo/windows/raw_console.hpp"

namespace demo {

int read_key() noexcept {
  // The held scan code: the only state kept between calls, as on POSIX terminals.
  static KeyCodes codes;
  if (const std::optional<int> held = codes.take_held()) {
    return *held;
  }
  RawConsole console;
  if (!console.is_raw()) {
    return -1;
  }
  // Half a surrogate pair waits here for its other half, which is in the next key record.
  char16_t high_surrogate = 0;
  for (;;) {
    const std::optional<ConsoleRecord> record = console.read_record();
    if (!record) {
      return -1;
    }
    const ConsoleDecoded decoded = decode_console_record(*record, high_surrogate);
    high_surrogate = decoded.high_surrogate;
    if (!decoded.key) {
      continue;
    }
    const std::optional<int> code = codes.press(*decoded.key);
    if (!code) {
      continue;  // a combination without a code is no key press
    }
    if (!console.restore()) {
      codes = KeyCodes{};  // the console is unusable: hold nothing for a later call
      return -1;
    }
    return *code;
  }
}

}  // namespace demo
