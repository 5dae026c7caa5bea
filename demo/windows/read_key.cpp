#include "demo/read_key.hpp"

#include <optional>
#include <utility>

#include "demo/keys/console_key_decoder.hpp"
#include "demo/windows/raw_console.hpp"

namespace demo {

int read_key() noexcept {
  // The held scan code: the only state kept between calls, as on POSIX terminals.
  static int held = 0;
  if (held != 0) {
    return std::exchange(held, 0);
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
    if (decoded.is_key) {
      if (!console.restore()) {
        return -1;  // the console is unusable: hold nothing for a later call
      }
      held = decoded.held;
      return decoded.code;
    }
  }
}

}  // namespace demo
