#ifndef DEMO_FUZZ_HELD_CODES_HPP
#define DEMO_FUZZ_HELD_CODES_HPP

#include <array>

#include "demo/keys/pc_keys.hpp"

namespace demo::test {

// Every second code a key without a character may hold: all the PC codes of the tables.
inline constexpr std::array<bool, 256> held_codes = [] {
  std::array<bool, 256> codes{};
  for (const pc::NamedCodes& key : pc::named_codes) {
    for (const PcCode code : {key.plain, key.shift, key.ctrl, key.alt}) {
      codes.at(code.scan) = true;
    }
  }
  for (char32_t character = 0; character < 0x80; ++character) {
    codes.at(pc::alt_code(character)) = true;
  }
  codes.at(pc::nul_scan) = true;
  codes.at(0) = false;
  return codes;
}();

}  // namespace demo::test

#endif  // DEMO_FUZZ_HELD_CODES_HPP
