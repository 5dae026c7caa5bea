#include "demo/keys/utf8.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace demo {
namespace {

struct Utf8Case {
  std::string_view bytes;
  Utf8::Status status;
  char32_t code = 0;  // for a whole character, its code point, and its length in bytes
  std::size_t length = 0;
};

// The ranges of RFC 3629's syntax of UTF-8 (section 4), at their edges, and what lies outside them.
TEST(Utf8Test, ReadsWellFormedCharactersAndNothingElse) {
  using enum Utf8::Status;
  for (const Utf8Case& c : std::vector<Utf8Case>{
           {"q", whole, 0x71, 1},
           {"\xc2\x80", whole, 0x80, 2},
           {"\xc3\xa9q", whole, 0xE9, 2},  // only the character's own bytes
           {"\xdf\xbf", whole, 0x7FF, 2},
           {"\xe0\xa0\x80", whole, 0x800, 3},
           {"\xed\x9f\xbf", whole, 0xD7FF, 3},  // the last code point before the surrogates
           {"\xee\x80\x80", whole, 0xE000, 3},
           {"\xe2\x82\xac", whole, 0x20AC, 3},
           {"\xf0\x90\x80\x80", whole, 0x10000, 4},
           {"\xf4\x8f\xbf\xbf", whole, 0x10FFFF, 4},
           {"\xc3", cut},
           {"\xe2\x82", cut},
           {"\xf0\x9f\x98", cut},
           {"\x80", invalid},      // a continuation byte alone
           {"\xc0\x80", invalid},  // overlong forms
           {"\xc1\xbf", invalid},
           {"\xe0\x9f\xbf", invalid},
           {"\xf0\x8f\xbf\xbf", invalid},
           {"\xed\xa0\x80", invalid},      // a surrogate
           {"\xf4\x90\x80\x80", invalid},  // past U+10FFFF
           {"\xf5\x80\x80\x80", invalid},
           {"\xff", invalid},
           {"\xc3q", invalid},  // a byte that cannot continue the character
           {"\xe2\x82q", invalid},
       }) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    const std::vector<std::uint8_t> bytes(c.bytes.begin(), c.bytes.end());
    const Utf8 utf8 = decode_utf8(bytes);
    EXPECT_EQ(utf8.status, c.status);
    if (c.status == whole) {
      EXPECT_EQ(utf8.code, c.code);
      EXPECT_EQ(utf8.length, c.length);
    }
  }
}

}  // namespace
}  // namespace demo
