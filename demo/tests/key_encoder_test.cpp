// Every key, as every terminal family sends it, read back through KeyBuffer: the Key read must be
// the key sent, whichever byte the read is split at. The bytes come from the encoder
// (key_encoder.hpp), written from the terminals' documentation. This shows that every encoding of
// a key reads as that one key, not that the key's codes are the PC's: the literal codes of
// KeyEncodingsTest (demo/keys/key_decoder_test.cpp), the manual page's tables
// (manual_page_keys_test.cpp) and the BIOS's list of held codes (held_codes.hpp, checked below
// for every key) do that.

#include "demo/tests/key_encoder.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "demo/keys/pc_keys.hpp"
#include "demo/tests/held_codes.hpp"
#include "demo/tests/key_reading.hpp"

namespace {

using demo::Key;
using demo::KeyName;
using demo::Modifier;
using demo::test::Bytes;
using demo::test::describe;
using demo::test::Family;

// The bytes in two reads, the first `split` of them and the rest, without the wait running out
// between them, and then the wait running out.
demo::test::KeyReader read_split(const Bytes& bytes, std::size_t split) {
  demo::test::KeyReader reader;
  reader.arrive(std::string_view(bytes).substr(0, split));
  reader.arrive(std::string_view(bytes).substr(split));
  reader.wait();
  return reader;
}

std::string hex(const Bytes& bytes) {
  std::ostringstream out;
  for (const char byte : bytes) {
    out << std::hex << static_cast<int>(static_cast<unsigned char>(byte)) << ' ';
  }
  return out.str();
}

TEST(PcCodeTest, EveryKeyWithoutACharacterHoldsACodeTheBiosReports) {
  for (const Key& key : demo::test::all_keys()) {
    const demo::PcCode code = demo::pc_code(key);
    if (code.character == 0 && code.scan != 0) {
      EXPECT_TRUE(demo::test::held_codes.at(code.scan))
          << describe(key) << " holds " << int{code.scan} << ", which the BIOS never reports";
    }
  }
}

class EveryKey : public ::testing::TestWithParam<Family> {};

TEST_P(EveryKey, ReadsAsThatKeyAtEverySplit) {
  const Family family = GetParam();
  std::size_t encoded = 0;
  for (const Key& key : demo::test::all_keys()) {
    ASSERT_EQ(demo::canonical(key), key) << "the encoder's keys are presses, in canonical form";
    const std::optional<Bytes> bytes = demo::test::encode(key, family);
    if (!bytes) {
      continue;
    }
    ++encoded;
    for (std::size_t split = 0; split <= bytes->size(); ++split) {
      const demo::test::KeyReader reader = read_split(*bytes, split);
      EXPECT_EQ(reader.keys(), std::vector{key})
          << describe(key) << " sent as " << hex(*bytes) << "split at " << split;
      EXPECT_FALSE(reader.mid_key());
      if (reader.keys() != std::vector{key}) {
        break;  // one report per key
      }
    }
  }
  // Every family sends every named key and character alone.
  EXPECT_GE(encoded, static_cast<std::size_t>(KeyName::keypad_enter) + 69U);
}

INSTANTIATE_TEST_SUITE_P(Families, EveryKey, ::testing::ValuesIn(demo::test::all_families),
                         [](const ::testing::TestParamInfo<Family>& param_info) {
                           return std::string{demo::test::family_name(param_info.param)};
                         });

// Spot checks of the encoder against sequences quoted in the terminals' documentation, so that
// the table above tests the decoder against the terminals and not against the encoder's slips.
struct Quoted {
  Family family;
  Key key;
  Bytes bytes;
};

TEST(KeyEncoder, SendsTheDocumentedSequences) {
  const Key shift_1{.name = KeyName::character, .character = U'1', .modifiers = Modifier::shift};
  const Key ctrl_up{.name = KeyName::up, .character = 0, .modifiers = Modifier::ctrl};
  const Key shift_f5{.name = KeyName::f5, .character = 0, .modifiers = Modifier::shift};
  const Key alt_a{.name = KeyName::character, .character = U'a', .modifiers = Modifier::alt};
  const Key ctrl_a{.name = KeyName::character, .character = U'a', .modifiers = Modifier::ctrl};
  const Key ctrl_enter{.name = KeyName::enter, .character = 0, .modifiers = Modifier::ctrl};
  const Key f1{.name = KeyName::f1, .character = 0, .modifiers = {}};
  const Key home{.name = KeyName::home, .character = 0, .modifiers = {}};
  const std::vector<Quoted> quoted{
      {Family::xterm_modifiers, ctrl_up, "\x1B[1;5A"},
      {Family::xterm_modifiers, shift_f5, "\x1B[15;2~"},
      {Family::xterm_legacy, f1, "\x1BOP"},
      {Family::xterm_legacy, alt_a, "\033a"},
      {Family::kitty, ctrl_a, "\x1B[97;5u"},
      {Family::kitty, shift_1, "!"},
      {Family::xterm_legacy, shift_1, "!"},
      {Family::modify_other_keys, shift_1, "\x1B[27;2;33~"},
      {Family::kitty, ctrl_enter, "\x1B[13;5u"},
      {Family::modify_other_keys, ctrl_a, "\x1B[27;5;97~"},
      {Family::rxvt, ctrl_up, "\x1BOa"},
      {Family::rxvt, shift_f5, "\x1B[28~"},
      {Family::rxvt, home, "\x1B[7~"},
      {Family::linux_console, f1, "\x1B[[A"},
      {Family::linux_console, home, "\x1B[1~"},
  };
  for (const Quoted& row : quoted) {
    EXPECT_EQ(demo::test::encode(row.key, row.family), row.bytes)
        << demo::test::family_name(row.family) << ' ' << describe(row.key);
  }
  // Ctrl+Enter is CR, as Enter is, in the legacy forms, and Ctrl+Space NUL, as Ctrl+2 is: no
  // encoding.
  EXPECT_EQ(demo::test::encode(ctrl_enter, Family::xterm_legacy), std::nullopt);
  const Key ctrl_space{.name = KeyName::character, .character = U' ', .modifiers = Modifier::ctrl};
  EXPECT_EQ(demo::test::encode(ctrl_space, Family::xterm_legacy), std::nullopt);
  const Key ctrl_2{.name = KeyName::character, .character = U'2', .modifiers = Modifier::ctrl};
  EXPECT_EQ(demo::test::encode(ctrl_2, Family::xterm_legacy), Bytes(1, '\0'));
}

}  // namespace
