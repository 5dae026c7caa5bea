// Every key, as every terminal family sends it, read back through KeyBuffer: the codes must be
// those of the key sent, whichever byte the read is split at. The bytes come from the encoder
// (key_encoder.hpp), written from the terminals' documentation; the codes from pc_code(), so
// this shows that every encoding of a key reads as that key, not that the codes are the PC's:
// the literal codes of KeyEncodingsTest (demo/keys/key_decoder_test.cpp) and the BIOS's list of
// held codes (held_codes.hpp, checked below for every key) do that.

#include "demo/fuzz/key_encoder.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "demo/fuzz/held_codes.hpp"
#include "demo/keys/key_buffer.hpp"
#include "demo/keys/pc_keys.hpp"

namespace {

using demo::Key;
using demo::KeyName;
using demo::Modifier;
using demo::test::Bytes;
using demo::test::Family;

using Codes = std::vector<int>;

Codes codes_of(demo::PcCode code) {
  if (code.character != 0) {
    return {static_cast<int>(code.character)};
  }
  if (code.scan != 0) {
    return {0, code.scan};
  }
  return {};  // no code: no key press
}

// The bytes in two reads, the first `split` of them and the rest, without the wait running out
// between them, and then the wait running out.
Codes read_split(const Bytes& bytes, std::size_t split) {
  demo::KeyBuffer buffer;
  Codes codes;
  const auto take = [&buffer, &codes] {
    while (const std::optional<int> code = buffer.next_key()) {
      codes.push_back(*code);
    }
  };
  for (std::size_t index = 0; index < bytes.size(); ++index) {
    buffer.push(static_cast<std::uint8_t>(bytes[index]));
    if (index + 1 == split || index + 1 == bytes.size()) {
      take();
    }
  }
  if (buffer.mid_key()) {
    buffer.wait_over();
  }
  take();
  return codes;
}

std::string describe(const Key& key) {
  std::ostringstream out;
  if (key.name == KeyName::character) {
    out << "U+" << std::hex << static_cast<std::uint32_t>(key.character) << std::dec;
  } else {
    out << "name " << static_cast<int>(key.name);
  }
  out << (key.modifiers.has(Modifier::shift) ? " Shift" : "")
      << (key.modifiers.has(Modifier::alt) ? " Alt" : "")
      << (key.modifiers.has(Modifier::ctrl) ? " Ctrl" : "");
  return out.str();
}

std::string hex(const Bytes& bytes) {
  std::ostringstream out;
  for (const char byte : bytes) {
    out << std::hex << static_cast<int>(static_cast<unsigned char>(byte)) << ' ';
  }
  return out.str();
}

std::string codes_text(const Codes& codes) {
  std::string text;
  for (const int code : codes) {
    text += std::to_string(code) + ' ';
  }
  return text;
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

TEST_P(EveryKey, ReadsAsItsCodesAtEverySplit) {
  const Family family = GetParam();
  std::size_t encoded = 0;
  for (const Key& key : demo::test::all_keys()) {
    const std::optional<Bytes> bytes = demo::test::encode(key, family);
    if (!bytes) {
      continue;
    }
    ++encoded;
    const Codes expected = codes_of(demo::pc_code(key));
    for (std::size_t split = 0; split <= bytes->size(); ++split) {
      const Codes got = read_split(*bytes, split);
      EXPECT_EQ(got, expected) << describe(key) << " sent as " << hex(*bytes) << "split at "
                               << split << ": read " << codes_text(got) << "expected "
                               << codes_text(expected);
      if (got != expected) {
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
      {Family::xterm_legacy, alt_a,
       "\x1B"
       "a"},
      {Family::kitty, ctrl_a, "\x1B[97;5u"},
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
  // Ctrl+Enter is CR, as Enter is, in the legacy forms: no encoding.
  EXPECT_EQ(demo::test::encode(ctrl_enter, Family::xterm_legacy), std::nullopt);
}

}  // namespace
