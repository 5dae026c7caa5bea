// A libFuzzer target for the Windows console's records. The input is a sequence of records, ten
// bytes each, decoded in order with what each answer leaves pending passed to the next:
//
//   record := type key-down virtual-key character(2) control-keys(4) spare
//
// `type` with its top bit clear is a key event; otherwise its low bits choose another event or
// an unknown type. Each answer must keep the decoder's contract: a key press is a canonical Key,
// whose codes are a Unicode scalar value or 0 and a code the BIOS holds; a half of a surrogate
// pair waits only while no key is read; after a key, the release of Alt carries none until Alt
// or a keypad digit is pressed again; events that are no key pass what waits along; a release is
// a key only where it is Alt's and carries a character (an Alt+keypad code's, a pasted one) or
// completes a pair.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "demo/keys/console_key_decoder.hpp"
#include "demo/keys/key.hpp"
#include "demo/tests/held_codes.hpp"
#include "demo/tests/key_reading.hpp"

namespace {

// A finding: libFuzzer reports the input that led to it.
void require(bool holds) {
  if (!holds) {
    std::abort();
  }
}

constexpr std::size_t record_size = 10;

constexpr bool is_high_surrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool is_low_surrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

demo::ConsoleRecord record_of(std::span<const std::uint8_t, record_size> bytes) {
  constexpr std::array<std::uint16_t, 5> other_events{
      demo::console::mouse_event, demo::console::window_buffer_size_event,
      demo::console::menu_event, demo::console::focus_event, 0x0020};
  demo::ConsoleRecord record;
  record.event_type =
      (bytes[0] & 0x80U) == 0 ? demo::console::key_event : other_events.at((bytes[0] & 0x7FU) % 5);
  record.key_down = (bytes[1] & 1U) != 0;
  record.virtual_key = bytes[2];
  record.character = static_cast<char16_t>(bytes[3] | (bytes[4] << 8U));
  record.control_keys =
      static_cast<std::uint32_t>(bytes[5]) | (static_cast<std::uint32_t>(bytes[6]) << 8U) |
      (static_cast<std::uint32_t>(bytes[7]) << 16U) | (static_cast<std::uint32_t>(bytes[8]) << 24U);
  return record;
}

void check(const demo::ConsoleRecord& record, const demo::ConsolePending& pending,
           const demo::ConsoleDecoded& decoded) {
  const char16_t waiting = pending.high_surrogate;
  const char16_t left = decoded.pending.high_surrogate;
  if (decoded.key) {
    const demo::Key& key = *decoded.key;
    require(demo::canonical(key) == key);
    require(left == 0 && decoded.pending.alt_release != demo::AltRelease::character);
    require(record.key_down || (record.virtual_key == demo::console::vk_menu &&
                                (pending.alt_release == demo::AltRelease::character ||
                                 (waiting != 0 && is_low_surrogate(record.character)))));
    const demo::test::Codes codes = demo::test::codes_of(key);
    if (!codes.empty() && codes.front() == 0) {
      require(codes.size() == 2 && demo::test::held_codes.at(static_cast<std::size_t>(codes[1])));
    } else if (!codes.empty()) {
      require(codes.size() == 1 && codes[0] <= 0x10FFFF);
      require(codes[0] < 0xD800 || codes[0] > 0xDFFF);
    }
    if (key.name == demo::KeyName::character && key.character > 0xFFFF) {
      // Only a pair makes a character outside the Basic Multilingual Plane.
      require(waiting != 0 && is_low_surrogate(record.character));
      require(key.character == 0x10000 + ((static_cast<char32_t>(waiting) - 0xD800) << 10U) +
                                   (static_cast<char32_t>(record.character) - 0xDC00));
    }
  }
  if (left != 0) {
    require(is_high_surrogate(left));
    require(left == waiting || left == record.character);
  }
  if (record.event_type != demo::console::key_event) {
    require(!decoded.key && decoded.pending == pending);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> input{data, size};
  demo::ConsolePending pending;
  for (; input.size() >= record_size; input = input.subspan(record_size)) {
    const demo::ConsoleRecord record = record_of(input.first<record_size>());
    const demo::ConsoleDecoded decoded = demo::decode_console_record(record, pending);
    check(record, pending, decoded);
    // The answer depends on nothing but the arguments.
    const demo::ConsoleDecoded again = demo::decode_console_record(record, pending);
    require(again.key == decoded.key && again.pending == decoded.pending);
    pending = decoded.pending;
  }
  return 0;
}
