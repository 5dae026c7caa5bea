#include "demo/key_decoder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "demo/key_buffer.hpp"

namespace demo {
namespace {

using namespace std::string_view_literals;

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

// Every code that read_key() would return, call after call, for `pieces` arriving byte by byte,
// with the wait running out after each piece.
std::vector<int> keys_of(const std::vector<std::string_view>& pieces) {
  KeyBuffer buffer;
  std::vector<int> keys;
  const auto take_all = [&] {
    while (const std::optional<int> key = buffer.next_key()) {
      keys.push_back(*key);
    }
  };
  for (const std::string_view piece : pieces) {
    for (const std::uint8_t byte : bytes_of(piece)) {
      buffer.push(byte);
      take_all();
    }
    buffer.wait_over();
    take_all();
  }
  EXPECT_FALSE(buffer.mid_key()) << "bytes were left behind";
  return keys;
}

std::vector<int> keys_of(std::string_view stream) {
  return keys_of(std::vector{stream});
}

struct KeyCase {
  std::string_view bytes;
  std::vector<int> keys;  // a key without a character is 0 and then its PC scan code
};

void expect_keys(const std::vector<KeyCase>& cases) {
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(keys_of(c.bytes), c.keys);
  }
}

TEST(KeyDecoderTest, CharactersReturnTheirCodes) {
  expect_keys({
      {"q", {113}},
      {"Q", {81}},
      {"\r", {13}},
      {"\x03", {3}},
      {"\x11", {17}},
      {"\x13", {19}},
      {"\x16", {22}},
      {"\x1a", {26}},
      {"\x1c", {28}},
      {"\x7f", {127}},
      {" ", {32}},
      {"\t", {9}},
      {"\0"sv, {0, 3}},  // NUL is Ctrl+2 (Ctrl+Space) on a PC: 0, then 3
  });
}

TEST(KeyDecoderTest, Utf8CharactersReturnTheirCodePoints) {
  expect_keys({
      {"\xc3\xa9", {0xE9}},              // é
      {"\xe2\x82\xac", {0x20AC}},        // €
      {"\xf0\x9f\x98\x80", {0x1F600}},   // an emoji, four bytes
      {"\xf4\x8f\xbf\xbf", {0x10FFFF}},  // the last code point
      {"\xee\x80\x80", {0xE000}},        // private use, typed as text
  });
}

TEST(KeyDecoderTest, BytesThatBeginNoValidUtf8ReturnTheirOwnValue) {
  expect_keys({
      {"\xe9", {0xE9}},                                // é from a Latin-1 terminal
      {"\x80", {0x80}},                                // a lone continuation byte
      {"\xff", {0xFF}},                                // never valid in UTF-8
      {"\xc3", {0xC3}},                                // cut short by the wait
      {"\xc3q", {0xC3, 113}},                          // cut short by a character
      {"\xc0\x80", {0xC0, 0x80}},                      // overlong NUL
      {"\xe0\x80\x80", {0xE0, 0x80, 0x80}},            // overlong, three bytes
      {"\xed\xa0\x80", {0xED, 0xA0, 0x80}},            // a surrogate
      {"\xf4\x90\x80\x80", {0xF4, 0x90, 0x80, 0x80}},  // past U+10FFFF
      {"\xe2\x82\xc3\xa9", {0xE2, 0x82, 0xE9}},        // a broken sequence, then é
  });
}

TEST(KeyDecoderTest, EscapeAloneIsTwentySevenOnceTheWaitIsOver) {
  expect_keys({
      {"\x1b", {27}}, {"\x1b\x1b", {0, 1}},  // Alt+Escape
  });
}

TEST(KeyDecoderTest, EscapeBeforeACharacterIsAlt) {
  expect_keys({
      {"\x1bq", {0, 16}},
      {"\x1bQ", {0, 16}},
      {"\x1b"
       "a",
       {0, 30}},
      {"\x1bm", {0, 50}},
      {"\x1b"
       "1",
       {0, 120}},
      {"\x1b"
       "0",
       {0, 129}},
      {"\x1b=", {0, 131}},
      {"\x1b[", {}},
      {"\x1b;", {0, 39}},
      {"\x1b\\", {0, 43}},
      {"\x1b/", {0, 53}},
      {"\x1b`", {0, 41}},
      {"\x1b\x7f", {0, 14}},  // Alt+Backspace
      {"\x1b\r", {0, 28}},    // Alt+Enter
      {"\x1b\t", {0, 165}},   // Alt+Tab
      // No Alt code: the character itself, never lost.
      {"\x1b!", {33}},
      {"\x1b ", {32}},
      {"\x1b\x01", {1}},
      {"\x1b\xc3\xa9", {0xE9}},
  });
}

TEST(KeyDecoderTest, CursorAndEditingKeysInBothCursorModes) {
  expect_keys({
      {"\x1b[A", {0, 72}},  {"\x1b[B", {0, 80}},  {"\x1b[C", {0, 77}},  {"\x1b[D", {0, 75}},
      {"\x1bOA", {0, 72}},  {"\x1bOB", {0, 80}},  {"\x1bOC", {0, 77}},  {"\x1bOD", {0, 75}},
      {"\x1b[H", {0, 71}},  {"\x1b[F", {0, 79}},  {"\x1bOH", {0, 71}},  {"\x1bOF", {0, 79}},
      {"\x1b[1~", {0, 71}}, {"\x1b[4~", {0, 79}}, {"\x1b[7~", {0, 71}}, {"\x1b[8~", {0, 79}},
      {"\x1b[2~", {0, 82}}, {"\x1b[3~", {0, 83}}, {"\x1b[5~", {0, 73}}, {"\x1b[6~", {0, 81}},
      {"\x1b[Z", {0, 15}},  // Shift+Tab
  });
}

TEST(KeyDecoderTest, FunctionKeysOfEveryFamily) {
  expect_keys({
      // xterm and its descendants, screen and tmux: SS3 P..S, then CSI n ~.
      {"\x1bOP", {0, 59}},
      {"\x1bOQ", {0, 60}},
      {"\x1bOR", {0, 61}},
      {"\x1bOS", {0, 62}},
      {"\x1b[15~", {0, 63}},
      {"\x1b[17~", {0, 64}},
      {"\x1b[18~", {0, 65}},
      {"\x1b[19~", {0, 66}},
      {"\x1b[20~", {0, 67}},
      {"\x1b[21~", {0, 68}},
      {"\x1b[23~", {0, 133}},
      {"\x1b[24~", {0, 134}},
      // rxvt and PuTTY: CSI 11~..14~ for F1..F4.
      {"\x1b[11~", {0, 59}},
      {"\x1b[12~", {0, 60}},
      {"\x1b[13~", {0, 61}},
      {"\x1b[14~", {0, 62}},
      // The Linux console: CSI [ A..E for F1..F5.
      {"\x1b[[A", {0, 59}},
      {"\x1b[[B", {0, 60}},
      {"\x1b[[C", {0, 61}},
      {"\x1b[[D", {0, 62}},
      {"\x1b[[E", {0, 63}},
      // rxvt and the Linux console's classic keymap send Shift+F3..F10 as F13..F20.
      {"\x1b[25~", {0, 86}},
      {"\x1b[26~", {0, 87}},
      {"\x1b[28~", {0, 88}},
      {"\x1b[29~", {0, 89}},
      {"\x1b[31~", {0, 90}},
      {"\x1b[34~", {0, 93}},
  });
}

TEST(KeyDecoderTest, XtermModifierParametersGiveThePcCombinationCodes) {
  expect_keys({
      {"\x1b[1;2A", {0, 72}},  // Shift+Up is Up
      {"\x1b[1;5A", {0, 141}},
      {"\x1b[1;5B", {0, 145}},
      {"\x1b[1;5D", {0, 115}},
      {"\x1b[1;5C", {0, 116}},
      {"\x1b[1;5H", {0, 119}},
      {"\x1b[1;5F", {0, 117}},
      {"\x1b[5;5~", {0, 132}},
      {"\x1b[6;5~", {0, 118}},
      {"\x1b[2;5~", {0, 146}},
      {"\x1b[3;5~", {0, 147}},
      {"\x1b[1;3A", {0, 152}},
      {"\x1b[1;3H", {0, 151}},
      {"\x1b[3;3~", {0, 163}},
      {"\x1b[6;3~", {0, 161}},
      {"\x1b[1;2P", {0, 84}},
      {"\x1b[1;5P", {0, 94}},
      {"\x1b[1;3P", {0, 104}},
      {"\x1b[15;2~", {0, 88}},
      {"\x1b[21;5~", {0, 103}},
      {"\x1b[23;2~", {0, 135}},
      {"\x1b[24;5~", {0, 138}},
      {"\x1b[24;3~", {0, 140}},
      {"\x1bO5A", {0, 141}},
      {"\x1b[1;5E", {0, 143}},
      {"\x1b[1;7A", {0, 152}},   // Ctrl+Alt: Alt wins
      {"\x1b[1;6A", {0, 141}},   // Ctrl+Shift: Ctrl wins
      {"\x1b[1;9A", {0, 72}},    // Meta or Super has no PC code of its own
      {"\x1b[1;69A", {0, 141}},  // kitty's lock bits are ignored
      // Older forms: konsole's SS3 m P, VTE's SS3 1;m P, and CSI m P.
      {"\x1bO2P", {0, 84}},
      {"\x1bO1;2P", {0, 84}},
      {"\x1b[2P", {0, 84}},
  });
}

TEST(KeyDecoderTest, RxvtModifierForms) {
  expect_keys({
      {"\x1b[a", {0, 72}},
      {"\x1b[d", {0, 75}},  // Shift+arrows
      {"\x1bOa", {0, 141}},
      {"\x1bOb", {0, 145}},  // Ctrl+arrows
      {"\x1bOc", {0, 116}},
      {"\x1bOd", {0, 115}},
      {"\x1b[7$", {0, 71}},
      {"\x1b[3$", {0, 83}},  // Shift: '$'
      {"\x1b[5^", {0, 132}},
      {"\x1b[11^", {0, 94}},  // Ctrl: '^'
      {"\x1b[2@", {0, 146}},
      {"\x1b[24@", {0, 138}},  // Ctrl+Shift: '@'
      {"\x1b\x1b[A", {0, 152}},
      {"\x1b\x1bOA", {0, 152}},  // Alt: a leading Escape
      {"\x1b\x1b[11~", {0, 104}},
  });
}

TEST(KeyDecoderTest, ApplicationKeypadTypesItsCharacters) {
  expect_keys({
      {"\x1bOp", {'0'}},
      {"\x1bOy", {'9'}},
      {"\x1bOj", {'*'}},
      {"\x1bOk", {'+'}},
      {"\x1bOm", {'-'}},
      {"\x1bOo", {'/'}},
      {"\x1bOM", {13}},
      {"\x1bOX", {'='}},
      {"\x1bOI", {9}},
  });
}

TEST(KeyDecoderTest, KeyReportsByCodePoint) {
  expect_keys({
      // kitty's keyboard protocol and xterm's formatOtherKeys: CSI code[:shifted];mods[:event] u.
      {"\x1b[97u", {97}},
      {"\x1b[97;5u", {1}},
      {"\x1b[99;5u", {3}},
      {"\x1b[97;3u", {0, 30}},
      {"\x1b[97;2u", {65}},
      {"\x1b[49:33;2u", {33}},
      {"\x1b[32;5u", {0, 3}},
      {"\x1b[27u", {27}},
      {"\x1b[13u", {13}},
      {"\x1b[9;2u", {0, 15}},
      {"\x1b[9;5u", {0, 148}},
      {"\x1b[127;3u", {0, 14}},
      {"\x1b[233u", {0xE9}},
      {"\x1b[97;1:2u", {97}},  // a repeat counts
      // A shifted character that is no character falls back to the key's own.
      {"\x1b[97:55296;2u", {65}},
      {"\x1b[97:1114112;2u", {65}},
      {"\x1b[97:57441;2u", {65}},
      // xterm's modifyOtherKeys: CSI 27;mods;code ~.
      {"\x1b[27;5;99~", {3}},
      {"\x1b[27;3;97~", {0, 30}},
      {"\x1b[27;5;9~", {0, 148}},
  });
}

TEST(KeyDecoderTest, ReportsThatAreNoKeyPressAreSkippedWhole) {
  expect_keys({
      {"\x1b[97;1:3u", {}},                            // a key release
      {"\x1b[1;1:3A", {}},                             // a key release of Up
      {"\x1b[57441;2u", {}},                           // kitty: Left Shift alone
      {"\x1b[55296u", {}},                             // a surrogate is no character
      {"\x1b[1114112u", {}},                           // past U+10FFFF
      {"\x1b[200~", {}},                               // paste brackets
      {"\x1b[201~", {}},      {"\x1b[I", {}},          // focus in and out
      {"\x1b[O", {}},         {"\x1b[<0;10;20M", {}},  // SGR mouse press and release
      {"\x1b[<0;10;20m", {}}, {"\x1b[M !!", {}},       // X10 mouse report, three raw bytes
      {"\x1b[12;40R", {}},                             // a cursor position report is not Alt+F3
      {"\x1b[?1;2c", {}},                              // a device attributes reply
      {"\x1b[5 q", {}},                                // an intermediate byte
      {"\x1b[99~", {}},                                // a number no key has
      {"\x1b[1;2;3A", {}},                             // too many parameters
      {"\x1b[E", {}},                                  // keypad 5 has no PC code without Ctrl
      {"\x1b[G", {}},         {"\x1b[x", {}},          // an unknown final byte
      {"\x1bOz", {}},
  });
}

TEST(KeyDecoderTest, SkippingGoesOnToTheKeyThatFollows) {
  expect_keys({
      {"\x1b[200~q", {113}},
      {"\x1b[<0;10;20Mq", {113}},
      {"\x1b[1\x1b[A", {0, 72}},  // a sequence cut short by the next one
      {"\x1b[\xc3\xa9", {0xE9}},  // cut short by a character
      {"\x1bO\x03", {3}},
      {"\x1b[[\x1b[B", {0, 80}},
      {"\x1b\x1bq", {0, 1, 113}},  // Alt+Escape, then q
      {"\x1b[Aq", {0, 72, 113}},   // a held code comes before the next key
  });
}

TEST(KeyDecoderTest, AnOverlongSequenceIsSkippedToItsEnd) {
  std::string overlong = "\x1b[";
  for (int i = 0; i < 40; ++i) {
    overlong += "1;";
  }
  expect_keys({
      {overlong + "A", {}},
      {overlong + "Aq", {113}},
      {overlong + "\x1b[B", {0, 80}},  // cut short by the next sequence
      {"\x1b" + overlong + "A", {}},   // with Alt, as rxvt sends it
  });
}

// Bytes that arrive within the wait belong to the same key however the reads split them; when
// the wait runs out mid-sequence the sequence is dropped, never returned as Escape.
TEST(KeyDecoderTest, TheWaitRunningOutEndsTheKey) {
  struct Split {
    std::vector<std::string_view> pieces;  // the wait runs out after each
    std::vector<int> keys;
  };
  const std::vector<Split> splits = {
      {{"\x1b", "q"}, {27, 113}},
      {{"\x1b[", "A"}, {65}},
      {{"\x1bO", "P"}, {80}},
      {{"\x1b[1;5", "A"}, {65}},
      {{"\x1b\x1b", "[A"}, {0, 1, '[', 'A'}},
      {{"\xc3", "\xa9"}, {0xC3, 0xA9}},
      {{"\x1b[M ", "!!"}, {33, 33}},
  };
  for (const Split& split : splits) {
    SCOPED_TRACE(testing::PrintToString(split.pieces));
    EXPECT_EQ(keys_of(split.pieces), split.keys);
  }
}

void expect_more_until_whole(std::string_view key) {
  SCOPED_TRACE(testing::PrintToString(std::string(key)));
  for (std::size_t length = 1; length < key.size(); ++length) {
    const Decoded decoded = decode_key(bytes_of(key.substr(0, length)), false);
    EXPECT_EQ(decoded.verdict, Verdict::more) << "after " << length << " bytes";
    EXPECT_EQ(decoded.used, 0U);
  }
  const Decoded whole = decode_key(bytes_of(key), true);
  EXPECT_NE(whole.verdict, Verdict::more);
  EXPECT_EQ(whole.used, key.size());
}

TEST(KeyDecoderTest, EveryProperPrefixOfAKeyAsksForMore) {
  for (const std::string_view key :
       {"\x1b"sv, "\x1b\x1b"sv, "\x1b[A"sv, "\x1bOP"sv, "\x1b[15;5~"sv, "\x1b[[A"sv,
        "\x1b\x1b[1;5A"sv, "\xf0\x9f\x98\x80"sv, "\x1b\xe2\x82\xac"sv, "\x1b[M !!"sv,
        "\x1b[27;5;99~"sv, "\x1b[<0;10;20M"sv}) {
    expect_more_until_whole(key);
  }
}

TEST(KeyDecoderTest, AKeyUsesOnlyItsOwnBytes) {
  struct UsedCase {
    std::string_view bytes;
    Verdict verdict;
    std::size_t used;
  };
  for (const UsedCase& c : std::vector<UsedCase>{
           {"qz", Verdict::key, 1},
           {"\x1b[Aq", Verdict::key, 3},
           {"\x1b[200~\x1b[A", Verdict::skip, 6},
           {"\x1b[1\x1b[A", Verdict::skip, 3},
           {"\xc3q", Verdict::key, 1},
           {"\x1b\x1bq", Verdict::key, 2},
       }) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    const Decoded decoded = decode_key(bytes_of(c.bytes), false);
    EXPECT_EQ(decoded.verdict, c.verdict);
    EXPECT_EQ(decoded.used, c.used);
  }
}

TEST(KeyDecoderTest, NeverAsksForMoreThanTheLongestSequence) {
  const std::string overlong = "\x1b[" + std::string(longest_sequence - 2, '1');
  const Decoded head = decode_key(bytes_of(overlong), false);
  EXPECT_EQ(head.verdict, Verdict::skip);
  EXPECT_EQ(head.used, longest_sequence);
  EXPECT_EQ(head.next, Context::sequence_tail);

  const Decoded tail = decode_key(bytes_of("11;2~q"), false, Context::sequence_tail);
  EXPECT_EQ(tail.verdict, Verdict::skip);
  EXPECT_EQ(tail.used, 5U);
  EXPECT_EQ(tail.next, Context::key_start);
}

TEST(KeyDecoderTest, AnOverlongSequenceSeenWholeIsSkippedAsWhenItArrivesByteByByte) {
  // A key report whose numbers run past the longest sequence, then q; whether the reader hands
  // all of it over at once or byte by byte, the report is no key.
  const std::string report = "\x1b[97:" + std::string(longest_sequence, '1') + ";2u";
  for (const bool wait_over : {false, true}) {
    SCOPED_TRACE(wait_over ? "after the wait" : "within the wait");
    const Decoded head = decode_key(bytes_of(report + "q"), wait_over);
    EXPECT_EQ(head.verdict, Verdict::skip);
    EXPECT_EQ(head.next, Context::sequence_tail);
  }
  EXPECT_EQ(keys_of(report + "q"), std::vector{int{'q'}});
}

TEST(KeyBufferTest, TheHeldCodeComesBeforeAnyOtherKey) {
  KeyBuffer buffer;
  for (const std::uint8_t byte : bytes_of("\x1b[3~x")) {
    buffer.push(byte);
  }
  EXPECT_EQ(buffer.next_key(), 0);
  EXPECT_EQ(buffer.next_key(), 83);
  EXPECT_EQ(buffer.next_key(), 'x');
  EXPECT_EQ(buffer.next_key(), std::nullopt);
  EXPECT_FALSE(buffer.mid_key());
}

TEST(KeyBufferTest, AKeyThatHasBegunWaitsForItsRest) {
  KeyBuffer buffer;
  EXPECT_FALSE(buffer.mid_key());
  buffer.push(0x1B);
  EXPECT_EQ(buffer.next_key(), std::nullopt);
  EXPECT_TRUE(buffer.mid_key());
  buffer.push('[');
  EXPECT_EQ(buffer.next_key(), std::nullopt);
  buffer.push('B');
  EXPECT_EQ(buffer.next_key(), 0);
  EXPECT_EQ(buffer.next_key(), 80);
  EXPECT_FALSE(buffer.mid_key());
}

}  // namespace
}  // namespace demo
