#ifndef DEMO_TESTS_CONSOLE_RECORDS_HPP
#define DEMO_TESTS_CONSOLE_RECORDS_HPP

// The key records the Windows console delivers, for the tests of its decoder: a press or a
// release of virtual key `key`, which typed `typed` (0 for nothing) with control-key state
// `state`. Named apart from the record's fields, which the tables' arguments resemble by design.

#include <cstdint>

#include "demo/keys/console_key_decoder.hpp"

namespace demo::test {

inline ConsoleRecord press(std::uint16_t key, char16_t typed, std::uint32_t state = 0) {
  return {.event_type = console::key_event,
          .key_down = true,
          .virtual_key = key,
          .character = typed,
          .control_keys = state};
}

inline ConsoleRecord release(std::uint16_t key, char16_t typed, std::uint32_t state = 0) {
  ConsoleRecord record = press(key, typed, state);
  record.key_down = false;
  return record;
}

// The virtual-key code of a letter or digit key: the capital letter or the digit itself.
constexpr std::uint16_t vk_of(char key) {
  return static_cast<std::uint16_t>(key);
}

}  // namespace demo::test

#endif  // DEMO_TESTS_CONSOLE_RECORDS_HPP
