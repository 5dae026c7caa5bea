#include "demo/keys/key_decoder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "demo/keys/key_buffer.hpp"
#include "demo/tests/key_reading.hpp"

namespace demo {
namespace {

using namespace std::string_view_literals;

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

constexpr bool within_wait = false;
constexpr bool after_wait = true;

// Every code that read_key() would return, call after call, for `pieces` arriving byte by byte,
// with the wait running out after each piece, on a terminal whose erase character is `erase`.
// decode_key() is also called on each piece whole, as a reader that reads all it can would: its
// answers must keep its contract, and give the same keys.
std::vector<int> keys_of(const std::vector<std::string_view>& pieces, std::uint8_t erase = 0x7F) {
  test::KeyReader reader(erase);
  test::WholeDecoder whole(erase);
  for (const std::string_view piece : pieces) {
    reader.arrive_byte_by_byte(piece);
    reader.wait();
    whole.arrive(piece);
    whole.wait();
  }
  EXPECT_FALSE(reader.mid_key()) << "bytes were left behind";
  EXPECT_EQ(whole.fault(), "");
  if (!whole.overlong()) {
    EXPECT_EQ(whole.keys(), reader.keys()) << "decoded whole, the bytes make other keys";
  }
  return reader.codes();
}

std::vector<int> keys_of(std::string_view stream, std::uint8_t erase = 0x7F) {
  return keys_of(std::vector{stream}, erase);
}

// One encoding of a key and the codes read_key() returns for it: a character, or 0 and then the
// PC scan code. The expected codes are the PC BIOS's (INT 16h, enhanced keyboard), never the
// decoder's own tables.
struct Encoding {
  std::string_view bytes;
  int first;
  int second = -1;  // -1: a character, which has no second code
};

void expect_codes(const std::vector<Encoding>& encodings, std::uint8_t erase = 0x7F) {
  for (const Encoding& encoding : encodings) {
    SCOPED_TRACE(testing::PrintToString(std::string(encoding.bytes)));
    std::vector<int> expected{encoding.first};
    if (encoding.second >= 0) {
      expected.push_back(encoding.second);
    }
    EXPECT_EQ(keys_of(encoding.bytes, erase), expected);
  }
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

// ---------------------------------------------------------------------------------------------
// One key, every encoding: the rows of a key stand together, so that a disagreement between
// two terminals shows at a glance. The sources of the bytes: xterm's ctlseqs and terminfo's
// xterm+pcfkeys, vte, rxvt, linux and st entries, st's config.def.h key table, kitty's keyboard
// protocol, and what the terminals were seen to send.

TEST(KeyEncodingsTest, CharactersAndControlKeys) {
  expect_codes({
      {"q", 113},
      {"\x1b[113u", 113},
      {"\x1b[27;1;113~", 113},  // q
      {"Q", 81},
      {"\x1b[113;2u", 81},
      {"\x1b[113:81;2u", 81},  // Shift+Q
      {"\x03", 3},
      {"\x1b[99;5u", 3},
      {"\x1b[27;5;99~", 3},  // Ctrl+C
      {"\x01", 1},
      {"\x1b[97;5u", 1},  // Ctrl+A
      {"\x1a", 26},
      {"\x1c", 28},
      {"\x1d", 29},
      {"\x1e", 30},
      {"\x1f", 31},  // Ctrl+Z \ ] 6 -
      {"\x13", 19},
      {"\x11", 17},
      {"\x16", 22},  // Ctrl+S, Ctrl+Q, Ctrl+V
      {" ", 32},
      {"\x1b[32;5u", 32},  // Space, Ctrl+Space
      {"\0"sv, 0, 3},
      {"\x1b[50;5u", 0, 3},  // Ctrl+2: NUL
      {"\n", 10},            // Ctrl+J, Ctrl+Enter
      {"\xc3\xa9", 0xE9},
      {"\x1b[233u", 0xE9},  // é
      {"\x1b[233;5u", 0xE9},
      {"\x1b[27;5;233~", 0xE9},  // Ctrl+é: no US key types it, so it keeps its code
      // kitty's shifted key, for keys that are no letter: Shift+1 is !, Shift+; is :
      {"\x1b[49:33;2u", 33},
      {"\x1b[59:58;2u", 58},
      {"\x1b[39:34;2u", 34},
      {"\x1b[233:201;2u", 0xC9},  // Shift+é on a French keyboard: É
  });
  // A terminal with no erase character: NUL is still Ctrl+2.
  expect_codes({{"\0"sv, 0, 3}}, 0);
}

// xterm's modifyOtherKeys form carries the character the layout typed, and kitty's shifted field
// does: Shift is never applied to it again (key.hpp). The rows are what xterm sends with
// modifyOtherKeys 2 on a German or French layout, or with Caps Lock on, and kitty with its
// alternate keys reported; the expected codes are the characters printed on the keys.
TEST(KeyEncodingsTest, ATypedCharacterIsNeverShiftedAgain) {
  expect_codes({
      {"\x1b[27;2;47~", 47},     // German Shift+7: /
      {"\x1b[27;2;61~", 61},     // German Shift+0: =
      {"\x1b[27;2;59~", 59},     // German Shift+,: ;
      {"\x1b[27;2;39~", 39},     // German Shift+#: '
      {"\x1b[27;2;49~", 49},     // French Shift+&: 1
      {"\x1b[27;2;48~", 48},     // French Shift+a grave: 0
      {"\x1b[27;2;113~", 113},   // Shift+q with Caps Lock: q
      {"\x1b[27;2;81~", 81},     // Shift+q: Q
      {"\x1b[27;2;33~", 33},     // Shift+1: !
      {"\x1b[27;6;65~", 1},      // Ctrl+Shift+A
      {"\x1b[27;4;47~", 0, 53},  // Alt with the / that German Shift+7 types: Alt+/
      {"\x1b[55:47;2u", 47},     // kitty, German Shift+7, with its shifted key
      {"\x1b[97:65;2u", 65},
      // The third sub-field is the key of the base layout, not the shifted key.
      {"\x1b[97:65:97;2u", 65},
      {"\x1b[1092:1060:97;2u", 1060},  // Shift with the Cyrillic ef: its capital
  });
}

// ESC [ c ; m u without a shifted field is read as kitty's unshifted key (key.hpp says why):
// kitty's Shift+a with every key reported as a sequence, and xterm's formatOtherKeys Shift+A,
// are both A; xterm 379's Caps Lock with Shift+q in that form (modifyOtherKeys 2,
// formatOtherKeys 1) is so Q, where its ESC [ 27 ; 2 ; 113 ~ is q, as number-demo(1) says.
TEST(KeyEncodingsTest, KittysReportOfAKeyTakesShiftAsAUsKeyboardDoes) {
  expect_codes({
      {"\x1b[97;2u", 65},
      {"\x1b[65;2u", 65},
      {"\x1b[113;2u", 81},  // xterm's Caps Lock with Shift+q
      {"\x1b[122;2u", 90},  // and with Shift+z
      {"\x1b[49;2u", 33},
      {"\x1b[47;2u", 63},
      {"\x1b[233;2u", 233},  // a character no US key types: Shift leaves it
  });
}

// Backspace, Tab, Enter and Escape report the byte they send as their code in xterm's and
// kitty's forms, and are those keys with their modifiers: xterm reports Ctrl+H as 104 with Ctrl
// (xterm(1), modifyOtherKeys; xterm's "Other Modified Keys" page). The codes are the PC's.
TEST(KeyEncodingsTest, TheControlKeysInModifiedKeyFormsAreTheKeysThemselves) {
  const std::vector<Encoding> encodings = {
      {"\x1b[27;5;8~", 127},      // Ctrl+Backspace, whose Backarrow sends BS
      {"\x1b[8;5u", 127},         // the same in kitty's form
      {"\x1b[27;5;127~", 127},    // Ctrl+Backspace, reported as DEL
      {"\x1b[27;3;8~", 0, 14},    // Alt+Backspace
      {"\x1b[8;3u", 0, 14},       // the same in kitty's form
      {"\x1b[27;2;8~", 8},        // Shift+Backspace
      {"\x1b[27;5;9~", 0, 148},   // Ctrl+Tab
      {"\x1b[27;3;9~", 0, 165},   // Alt+Tab
      {"\x1b[27;5;13~", 10},      // Ctrl+Enter
      {"\x1b[27;3;13~", 0, 28},   // Alt+Enter
      {"\x1b[27;2;13~", 13},      // Shift+Enter
      {"\x1b[27;3;27~", 0, 1},    // Alt+Escape
      {"\x1b[27;5;27~", 27},      // Ctrl+Escape
      {"\x1b[27;5;104~", 8},      // Ctrl+H, as xterm reports it
      {"\x1b[27;3;104~", 0, 35},  // Alt+H
  };
  // Whatever the erase character: these forms name the key.
  for (const std::uint8_t erase : {std::uint8_t{0x7F}, std::uint8_t{'\b'}, std::uint8_t{0}}) {
    SCOPED_TRACE(static_cast<int>(erase));
    expect_codes(encodings, erase);
  }
}

// neovim's and vim's terminals send Ctrl+1 and Ctrl+. in kitty's form. The BIOS gives Ctrl with a
// digit or punctuation key no code, but for 2, 6, -, [, \ and ] (HelpPC's and PC DOS Retro's
// INT 16h tables), so the press is no key and the wait goes on. In the legacy forms such a terminal
// sends the plain character, which reads as itself.
TEST(KeyEncodingsTest, CtrlWithAKeyThatHasNoCtrlCodeIsNoKey) {
  expect_keys({
      {"\x1b[49;5u", {}},
      {"\x1b[46;5u", {}},
      {"\x1b[27;5;49~", {}},
      {"\x1b[61;5u", {}},
      {"\x1b[49;6u", {}},  // Ctrl+Shift+1
      {"\x1b[49;5uq", {113}},
      {"1", {49}},
      {"\x1b[49;7u", {0, 120}},  // with Alt too: Alt+1, as Alt ranks first
  });
}

TEST(KeyEncodingsTest, EnterTabAndEscape) {
  expect_codes({
      {"\r", 13},
      {"\x1b[13u", 13},  // Enter
      {"\x1b[13;5u", 10},
      {"\x1b[27;5;13~", 10},  // Ctrl+Enter
      {"\x1b\r", 0, 28},
      {"\x1b[13;3u", 0, 28},  // Alt+Enter
      {"\t", 9},
      {"\x1b[9u", 9},  // Tab
      {"\x1b[Z", 0, 15},
      {"\x1b[9;2u", 0, 15},
      {"\x1b[27;2;9~", 0, 15},  // Shift+Tab
      {"\x1b[9;5u", 0, 148},
      {"\x1b[27;5;9~", 0, 148},  // Ctrl+Tab
      {"\x1b\t", 0, 165},
      {"\x1b[9;3u", 0, 165},  // Alt+Tab
      {"\x1b", 27},
      {"\x1b[27u", 27},  // Escape
      {"\x1b[27;2u", 27},
      {"\x1b[27;5u", 27},  // Shift+Escape, Ctrl+Escape
      {"\x1b[13;2u", 13},  // Shift+Enter
      {"\x1b\x1b", 0, 1},
      {"\x1b[27;3u", 0, 1},  // Alt+Escape
  });
}

TEST(KeyEncodingsTest, BackspaceIsTheEraseCharacter) {
  // DEL is the erase character of almost every terminal.
  expect_codes({
      {"\x7f", 8},
      {"\x1b[127u", 8},  // Backspace
      {"\x1b\x7f", 0, 14},
      {"\x1b[127;3u", 0, 14},
      {"\x1b[27;3;127~", 0, 14},  // Alt+Backspace
      {"\x1b[127;5u", 127},       // Ctrl+Backspace
      {"\x1b[127;2u", 8},         // Shift+Backspace
      {"\b", 8},
      {"\x1b\b", 0, 35},  // ^H here is Ctrl+H; with Escape, Alt+H
  });
  // A terminal whose Backspace sends ^H: DEL is then Ctrl+Backspace, as on the PC.
  expect_codes({{"\b", 8}, {"\x1b\b", 0, 14}, {"\x7f", 127}, {"\x1b\x7f", 0, 14}}, '\b');
  // A terminal with no erase character.
  expect_codes({{"\x7f", 127}, {"\b", 8}}, 0);
}

TEST(KeyEncodingsTest, AltWithTheMainBlockGivesTheKeysCode) {
  expect_codes({
      {"\x1bq", 0, 16},
      {"\x1bQ", 0, 16},
      {"\x1b[113;3u", 0, 16},
      {"\x1b[27;3;113~", 0, 16},
      {"\033a", 0, 30},
      {"\x1b[97;3u", 0, 30},  // Alt+A
      {"\x1b\x01", 0, 30},
      {"\x1b[97;7u", 0, 30},
      {"\x1b[27;7;97~", 0, 30},  // Alt+Ctrl+A
      {"\x1bm", 0, 50},
      {"\0331", 0, 120},
      {"\x1b!", 0, 120},
      {"\x1b[49;3u", 0, 120},  // Alt+1, Alt+Shift+1
      {"\0330", 0, 129},
      {"\x1b)", 0, 129},
      {"\x1b-", 0, 130},
      {"\x1b_", 0, 130},
      {"\x1b=", 0, 131},
      {"\x1b+", 0, 131},
      {"\x1b[", 0, 26},
      {"\x1b{", 0, 26},
      {"\x1b[91;3u", 0, 26},  // Alt+[ alone, as libtermkey
      {"\x1b]", 0, 27},
      {"\x1b}", 0, 27},
      {"\x1b;", 0, 39},
      {"\x1b:", 0, 39},
      {"\x1b'", 0, 40},
      {"\x1b\"", 0, 40},
      {"\x1b`", 0, 41},
      {"\x1b~", 0, 41},
      {"\x1b\\", 0, 43},
      {"\x1b|", 0, 43},
      {"\x1b,", 0, 51},
      {"\x1b<", 0, 51},
      {"\x1b.", 0, 52},
      {"\x1b>", 0, 52},
      {"\x1b/", 0, 53},
      {"\x1b?", 0, 53},
      // Alt with the character a layout typed is Alt with the US key that types it, as German
      // Alt+Shift+7 is Alt+/ (above): French Alt+& is Alt+7, & being the US Shift+7, as an Escape
      // before it, in xterm's modifyOtherKeys form and as kitty reports it, by the French key's
      // character.
      {"\x1b&", 0, 126},
      {"\x1b[27;3;38~", 0, 126},
      {"\x1b[38;3u", 0, 126},
      {"\x1bO", 0, 24},
      {"\x1b[111;4u", 0, 24},  // Alt+Shift+O alone
      {"\x1bP", 0, 25},
      {"\x1bX", 0, 45},  // Alt+Shift+P, Alt+Shift+X alone
      // No Alt code: the character itself, never lost.
      {"\x1b ", 32},
      {"\x1b\xc3\xa9", 0xE9},
  });
}

TEST(KeyEncodingsTest, CursorKeys) {
  expect_codes({
      // Up: xterm normal and application cursor mode, Shift (the same code on the PC),
      // rxvt's Shift+Up, kitty's keypad.
      {"\x1b[A", 0, 72},
      {"\x1bOA", 0, 72},
      {"\x1b[1;2A", 0, 72},
      {"\x1b[a", 0, 72},
      {"\x1b[57419u", 0, 72},
      {"\233A", 0, 72},
      {"\217A", 0, 72},
      {"\x1b[1;5A", 0, 141},
      {"\x1bO5A", 0, 141},
      {"\x1bOa", 0, 141},     // Ctrl+Up
      {"\x1b[1;6A", 0, 141},  // Ctrl+Shift: Ctrl
      {"\x1b[1;3A", 0, 152},
      {"\x1b\x1b[A", 0, 152},
      {"\x1b\x1bOA", 0, 152},  // Alt+Up
      {"\x1b[1;7A", 0, 152},   // Ctrl+Alt: Alt
      {"\x1b[1;9A", 0, 72},
      {"\x1b[1;69A", 0, 141},  // Meta/Super and lock bits are dropped
      {"\x1b[B", 0, 80},
      {"\x1bOB", 0, 80},
      {"\x1b[b", 0, 80},
      {"\x1b[1;5B", 0, 145},
      {"\x1bOb", 0, 145},
      {"\x1b[1;3B", 0, 160},
      {"\x1b[C", 0, 77},
      {"\x1bOC", 0, 77},
      {"\x1b[c", 0, 77},
      {"\x1b[1;5C", 0, 116},
      {"\x1bOc", 0, 116},
      {"\x1b[1;3C", 0, 157},
      {"\x1b[D", 0, 75},
      {"\x1bOD", 0, 75},
      {"\x1b[d", 0, 75},
      {"\x1b[1;5D", 0, 115},
      {"\x1bOd", 0, 115},
      {"\x1b[1;3D", 0, 155},
      // The top of the modifier range, every bit kitty reports: Alt ranks first.
      {"\x1b[1;256A", 0, 152},
      {"\23315~", 0, 63},  // the 8-bit CSI with another final: F5
      {"\217a", 0, 141},   // the 8-bit SS3: rxvt's Ctrl+Up
  });
}

TEST(KeyEncodingsTest, EditingKeys) {
  expect_codes({
      // Home: xterm, VT220-style, rxvt, st's Shift+Home.
      {"\x1b[H", 0, 71},
      {"\x1bOH", 0, 71},
      {"\x1b[1~", 0, 71},
      {"\x1b[7~", 0, 71},
      {"\x1b[7$", 0, 71},
      {"\x1b[2J", 0, 71},
      {"\x1b[1;2H", 0, 71},
      {"\x1b[1;5H", 0, 119},
      {"\x1b[7^", 0, 119},
      {"\x1b[1;3H", 0, 151},
      // End.
      {"\x1b[F", 0, 79},
      {"\x1bOF", 0, 79},
      {"\x1b[4~", 0, 79},
      {"\x1b[8~", 0, 79},
      {"\x1b[K", 0, 79},
      {"\x1b[1;5F", 0, 117},
      {"\x1b[J", 0, 117},
      {"\x1b[8^", 0, 117},  // Ctrl+End, st's too
      {"\x1b[1;3F", 0, 159},
      {"\x1b[4;3~", 0, 159},  // Alt+End
      // Page Up, Page Down.
      {"\x1b[5~", 0, 73},
      {"\x1b[5;2~", 0, 73},
      {"\x1b[5;5~", 0, 132},
      {"\x1b[5^", 0, 132},
      {"\x1b[5;3~", 0, 153},
      {"\x1b[6~", 0, 81},
      {"\x1b[6;2~", 0, 81},
      {"\x1b[6;5~", 0, 118},
      {"\x1b[6;3~", 0, 161},
      // Insert: xterm, st (its normal keypad mode), kitty's keypad.
      {"\x1b[2~", 0, 82},
      {"\x1b[4h", 0, 82},
      {"\x1b[4l", 0, 82},
      {"\x1b[57425u", 0, 82},
      {"\x1b[2;5~", 0, 146},
      {"\x1b[L", 0, 146},
      {"\x1b[2@", 0, 146},  // Ctrl+Insert
      {"\x1b[2;3~", 0, 162},
      // Delete: xterm, st, rxvt's Shift+Delete.
      {"\x1b[3~", 0, 83},
      {"\x1b[P", 0, 83},
      {"\x1b[2K", 0, 83},
      {"\x1b[3$", 0, 83},
      {"\x1b[3;2~", 0, 83},
      {"\x1b[3;5~", 0, 147},
      {"\x1b[M", 0, 147},  // Ctrl+Delete, st's too
      {"\x1b[3;3~", 0, 163},
  });
}

TEST(KeyEncodingsTest, FunctionKeys) {
  expect_codes({
      // F1: xterm, rxvt and PuTTY, the Linux console; Shift, Ctrl and Alt in every form.
      {"\x1bOP", 0, 59},      {"\x1b[11~", 0, 59},      {"\x1b[[A", 0, 59},
      {"\x1b[1P", 0, 59},     {"\x1b[1;2P", 0, 84},     {"\x1bO2P", 0, 84},
      {"\x1bO1;2P", 0, 84},   {"\x1b[2P", 0, 84},       {"\x1b[11;2~", 0, 84},
      {"\x1b[1;5P", 0, 94},   {"\x1b[11^", 0, 94},      {"\x1bO5P", 0, 94},
      {"\x1b[1;3P", 0, 104},  {"\x1b\x1b[11~", 0, 104}, {"\x1b\x1bOP", 0, 104},
      {"\x1bOQ", 0, 60},      {"\x1b[12~", 0, 60},      {"\x1b[[B", 0, 60},
      {"\x1b[1;2Q", 0, 85},   {"\x1bOR", 0, 61},        {"\x1b[13~", 0, 61},
      {"\x1b[1;5Q", 0, 95},   {"\x1b[1;3Q", 0, 105},    {"\x1b[1;3R", 0, 106},
      {"\x1b[1;5S", 0, 97},   {"\x1b[[C", 0, 61},       {"\x1b[25~", 0, 86},
      {"\x1b[1;5R", 0, 96},   {"\x1bOS", 0, 62},        {"\x1b[14~", 0, 62},
      {"\x1b[[D", 0, 62},     {"\x1b[26~", 0, 87},      {"\x1b[1;3S", 0, 107},
      {"\x1b[15~", 0, 63},    {"\x1b[[E", 0, 63},       {"\x1b[15;2~", 0, 88},
      {"\x1b[28~", 0, 88},    {"\x1b[15;5~", 0, 98},    {"\x1b[15^", 0, 98},
      {"\x1b[15;3~", 0, 108}, {"\x1b[17~", 0, 64},      {"\x1b[29~", 0, 89},
      {"\x1b[17;5~", 0, 99},  {"\x1b[17;3~", 0, 109},   {"\x1b[18~", 0, 65},
      {"\x1b[31~", 0, 90},    {"\x1b[18;5~", 0, 100},   {"\x1b[18;3~", 0, 110},
      {"\x1b[19~", 0, 66},    {"\x1b[32~", 0, 91},      {"\x1b[19;5~", 0, 101},
      {"\x1b[19;3~", 0, 111}, {"\x1b[20~", 0, 67},      {"\x1b[33~", 0, 92},
      {"\x1b[20;5~", 0, 102}, {"\x1b[20;3~", 0, 112},   {"\x1b[21~", 0, 68},
      {"\x1b[34~", 0, 93},    {"\x1b[21;5~", 0, 103},   {"\x1b[21;3~", 0, 113},
      {"\x1b[23~", 0, 133},   {"\x1b[23;2~", 0, 135},   {"\x1b[23;5~", 0, 137},
      {"\x1b[23;3~", 0, 139}, {"\x1b[24~", 0, 134},     {"\x1b[24;2~", 0, 136},
      {"\x1b[24;5~", 0, 138}, {"\x1b[24@", 0, 138},     {"\x1b[24;3~", 0, 140},
  });
  // F2..F4 as kitty sends them with its keyboard protocol on (its F1, CSI P, is st's Delete).
  expect_codes({{"\x1b[Q", 0, 60}, {"\x1b[R", 0, 61}, {"\x1b[S", 0, 62}});
}

TEST(KeyEncodingsTest, TheKeypad) {
  expect_codes({
      // Keypad 5 without Num Lock: xterm, the Linux console.
      {"\x1b[E", 0, 76},
      {"\x1bOE", 0, 76},
      {"\x1b[G", 0, 76},
      {"\x1b[57427u", 0, 76},
      {"\x1bOG", 0, 76},  // PuTTY, in application cursor mode
      {"\x1bO5G", 0, 143},
      {"\x1bO2G", '5'},
      {"\x1b[1;2E", '5'},
      {"\x1b[1;5E", 0, 143},
      {"\x1b[57427;5u", 0, 143},
      // / * - + and Enter in application keypad mode, and in kitty's reports.
      {"\x1bOo", '/'},
      {"\x1bO5o", 0, 149},
      {"\x1bO3o", 0, 164},
      {"\x1b[57410;5u", 0, 149},
      {"\x1bOj", '*'},
      {"\x1bO5j", 0, 150},
      {"\x1bO3j", 0, 55},
      {"\x1b[57411;3u", 0, 55},
      {"\x1bOm", '-'},
      {"\x1bO5m", 0, 142},
      {"\x1bO3m", 0, 74},
      {"\x1b[57412;5u", 0, 142},
      {"\x1bOk", '+'},
      {"\x1bO5k", 0, 144},
      {"\x1bO3k", 0, 78},
      {"\x1b[57413;3u", 0, 78},
      {"\x1bOM", 13},
      {"\x1bO5M", 10},
      {"\x1bO3M", 0, 166},
      {"\x1b[57414;3u", 0, 166},
      // Shift leaves / * - + and Enter as they are.
      {"\x1b[57410;2u", '/'},
      {"\x1b[57411;2u", '*'},
      {"\x1b[57412;2u", '-'},
      {"\x1b[57413;2u", '+'},
      {"\x1b[57414;2u", 13},
      // The rest types its characters.
      {"\x1bOp", '0'},
      {"\x1bOy", '9'},
      {"\x1bOn", '.'},
      {"\x1bOl", ','},
      {"\x1bOX", '='},
      {"\x1bOI", 9},
      {"\x1b[57399u", '0'},
      {"\x1b[57409u", '.'},
      {"\x1b[57415u", '='},  // kitty's KP_EQUAL
      {"\x1b[57416u", ','},  // kitty's KP_SEPARATOR
      // Ctrl with a digit key is Ctrl with its cursor key, whatever Num Lock says (IBM 5150 and XT
      // Technical References, "Shift States"); Shift leaves the digit that came as it is.
      {"\x1b[57400;5u", 0, 117},  // Ctrl+keypad 1: Ctrl+End
      {"\x1b[57399;5u", 0, 146},  // Ctrl+keypad 0: Ctrl+Insert
      {"\x1b[57407;5u", 0, 141},  // Ctrl+keypad 8: Ctrl+Up
      {"\x1b[57409;5u", 0, 147},  // Ctrl+keypad .: Ctrl+Delete
      {"\x1b[57404;5u", 0, 143},  // Ctrl+keypad 5
      {"\x1bO5q", 0, 117},
      {"\x1b[57400;2u", '1'},
  });
}

// Alt with a digit key of the keypad types a character code on the PC (Alt, 0, 2, 3, 3 is é),
// no key of its own, whatever Num Lock says and whichever form reports it; the decimal point,
// which is no digit, is Alt+Delete. The console composes such codes itself.
TEST(KeyEncodingsTest, AltWithTheKeypadsDigitKeysIsNoKeyOfItsOwn) {
  expect_keys({
      {"\x1b[57400;3u", {}},  // Alt+keypad 1, Num Lock on, kitty
      {"\x1b[57404;3u", {}},  // Alt+keypad 5
      {"\x1b[57424;3u", {}},  // Alt+keypad 1, Num Lock off: kitty's KP_End
      {"\x1b[57427;3u", {}},  // Alt+keypad 5, Num Lock off: a key without a code
      {"\x1b[57417;3u", {}},  // Alt+keypad 4, Num Lock off: kitty's KP_Left, its first
      {"\x1bO3G", {}},        // PuTTY's keypad 5
      {"\x1bO3q", {}},        // application keypad, the older modifier form
      {"\x1b\x1bOq", {}},     // application keypad, Alt as an Escape before
      {"\x1b[57409;3u", {0, 163}},
      {"\x1b[57426;3u", {0, 163}},
      {"\x1b[57400;3uq", {113}},
  });
}

TEST(KeyDecoderTest, Utf8CharactersReturnTheirCodePoints) {
  expect_keys({
      {"\xc3\xa9", {0xE9}},              // é
      {"\xe2\x82\xac", {0x20AC}},        // €
      {"\xf0\x9f\x98\x80", {0x1F600}},   // an emoji, four bytes
      {"\xf4\x8f\xbf\xbf", {0x10FFFF}},  // the last code point
      {"\xee\x80\x80", {0xE000}},        // private use, typed as text
      {"\xef\xbf\xbd", {0xFFFD}},        // lead EF: the replacement character
      {"\xef\xbc\xa1", {0xFF21}},        // a full-width A
      {"\xc2\xa0", {0xA0}},              // lead C2: no-break space
      {"\xc2\x80", {0x80}},              // the first two-byte code point
  });
}

TEST(KeyDecoderTest, BytesThatBeginNoValidUtf8ReturnTheirOwnValue) {
  expect_keys({
      {"\xe9", {0xE9}},                      // é from a Latin-1 terminal
      {"\x80", {0x80}},                      // a lone continuation byte
      {"\xff", {0xFF}},                      // never valid in UTF-8
      {"\xc3", {0xC3}},                      // cut short by the wait
      {"\xc3q", {0xC3, 113}},                // cut short by a character
      {"\xc0\x80", {0xC0, 0x80}},            // overlong NUL
      {"\xe0\x80\x80", {0xE0, 0x80, 0x80}},  // overlong, three bytes
      {"\xed\xa0\x80", {0xED, 0xA0, 0x80}},  // a surrogate
      // Past U+10FFFF: F4 alone, and 90, the 8-bit DCS, begins a string that the wait ends.
      {"\xf4\x90\x80\x80", {0xF4}},
      {"\xe2\x82\xc3\xa9", {0xE2, 0x82, 0xE9}},        // a broken sequence, then é
      {"\xf0\x8f\xbf\xbf", {0xF0, 0xBF, 0xBF}},        // overlong; 8F, the 8-bit SS3, is cut short
      {"\xf0\x80\x80\x80", {0xF0, 0x80, 0x80, 0x80}},  // overlong NUL, four bytes
      {"\xf5\x80\x80\x80", {0xF5, 0x80, 0x80, 0x80}},  // leads F5..F7 begin no sequence
      {"\xf7\xbf\xbf\xbf", {0xF7, 0xBF, 0xBF, 0xBF}},
  });
}

// The promise of the manual page's KEYS section for a lone byte from 0x80 to 0x9F: its Latin-1
// value, but for the C1 introducers of 8-bit sequences and strings, dropped as a sequence the
// wait cut short.
TEST(KeyDecoderTest, ALoneC1ByteIsItsLatin1ValueUnlessItIntroducesASequence) {
  constexpr std::string_view introducers = "\x8f\x90\x98\x9b\x9c\x9d\x9e\x9f";
  for (int byte = 0x80; byte <= 0x9F; ++byte) {
    const std::string alone(1, static_cast<char>(byte));
    SCOPED_TRACE(byte);
    const bool introducer = introducers.find(alone) != std::string_view::npos;
    const std::vector<int> expected =
        introducer ? std::vector<int>{113} : std::vector<int>{byte, 113};
    EXPECT_EQ(keys_of(std::vector<std::string_view>{alone, "q"}), expected);
  }
}

TEST(KeyDecoderTest, ReportsThatAreNoKeyPressAreSkippedWhole) {
  expect_keys({
      {"\x1b[97;1:3u", {}},   // a key release
      {"\x1b[1;1:3A", {}},    // a key release of Up
      {"\x1b[57441;2u", {}},  // kitty: Left Shift alone
      // kitty's Print Screen, Pause, Menu, F13 and Play, keys the PC gives no code, in its
      // private-use codes, which are no characters typed
      {"\x1b[57361u", {}},
      {"\x1b[57362u", {}},
      {"\x1b[57363u", {}},
      {"\x1b[57376u", {}},
      {"\x1b[57428u", {}},
      {"\x1b[55296u", {}},    // a surrogate is no character
      {"\x1b[1114112u", {}},  // past U+10FFFF
      {"\x1b[200~", {}},      // paste brackets
      {"\x1b[201~", {}},
      {"\x1b[I", {}},  // focus in and out
      {"\x1b[O", {}},
      {"\x1b[<0;10;20M", {}},  // SGR mouse press and release
      {"\x1b[<0;10;20m", {}},
      {"\x1b[32;10;20M", {}},  // urxvt's mouse report
      {"\x1b[M !!", {}},       // an X10 mouse report: ESC [ M and three bytes within the wait
      {"\x1b[M\xff\xff\xff", {}},
      {"\x1b[M !!q", {113}},
      {"\x1b[M\x1b[M", {0, 147, 0, 147}},  // st's Ctrl+Delete repeating: no report has an Escape
      {"\x1b[27;5;~", {}},                 // xterm's key report without its code
      {"\x1b[12;40R", {}},                 // a cursor position report is not Alt+F3
      {"\x1b[?1;2c", {}},                  // a device attributes reply
      {"\x1b[5 q", {}},                    // an intermediate byte
      {"\x1b[99~", {}},                    // a number no key has
      {"\x1b[4294967298~", {}},            // a number too large: saturated, no key
      {"\x1b[4294967298;5A", {}},
      {"\x1b[1;4294967301A", {}},  // a modifier too large for any key
      {"\x1b[1;257A", {}},
      {"\x1b[97;4294967301u", {}},
      {"\x1b[1;2;3A", {}},  // too many parameters
      {"\x1b[x", {}},       // an unknown final byte
      {"\x1bOz", {}},
      {"\x1b[3h", {}},               // a mode other than st's insert mode
      {"\x1b[E\x1b[1;3E", {0, 76}},  // Alt with keypad 5 has no code
  });
}

TEST(KeyDecoderTest, StringsAreSkippedWholeHoweverLong) {
  const std::string long_colour = "\x1b]4;1;rgb:" + std::string(300, 'f') + "\x1b\\";
  expect_keys({
      {"\x1b]11;rgb:ffff/ffff/ffff\x1b\\", {}},  // a colour reply, ended by ST
      {"\x1b]11;rgb:ffff/ffff/ffff\a", {}},      // ended by BEL
      {"\x1bP1$r0m\x1b\\", {}},                  // a status string (DCS)
      {"\x1b_Gi=1;OK\x1b\\", {}},                // APC
      {"\x1b^private\x1b\\", {}},                // PM
      {"\x1bXstart of string\x1b\\", {}},        // SOS
      {"\2350;title\x9c", {}},                   // the 8-bit forms
      {"\2201$r0m\x9c", {}},
      {long_colour, {}},
      {long_colour + "q", {113}},  // a key typed after one is still read
      {"\x1b]0;t\aq", {113}},      // in the same read as a string ended by BEL
      {"\x1b]0;t\x9cq", {113}},    // or by the 8-bit ST
      {"\x9fGi=1\x9c", {}},        // the 8-bit APC, PM and SOS
      {"\x9eprivate\x9c", {}},
      {"\x98start\x9cq", {113}},
      {"\x1b]0;title\x1b\\\x1b[A", {0, 72}},
      {"\x1b]0;title\x1b[A", {0, 72}},  // an Escape that is no ST ends the string
      // The same, where the Escape is the last byte the buffer holds: Alt+Q follows the string.
      {"\x1b]" + std::string(longest_sequence - 3, 'f') + "\x1bq", {0, 16}},
  });
  // A string cut off without its end: the wait ends it, and the next key is read.
  EXPECT_EQ(keys_of(std::vector<std::string_view>{"\x1b]11;rgb:ff", "q"}), std::vector{113});
  const std::string cut_long = "\x1b]4;1;rgb:" + std::string(100, 'f');
  EXPECT_EQ(keys_of(std::vector<std::string_view>{cut_long, "q"}), std::vector{113});
  // Too long to hold, its rest ending in an Escape that may begin ST when the wait runs out:
  // the Escape is the string's, no key.
  const std::string cut_at_escape = cut_long + "\x1b";
  EXPECT_EQ(keys_of(cut_at_escape), std::vector<int>{});
  EXPECT_EQ(keys_of(std::vector<std::string_view>{cut_at_escape, "q"}), std::vector{113});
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
      // Escape, then an 8-bit sequence or string: not Alt with a C1 character.
      {"\033\233A", {27, 0, 72}},
      {"\033\x9c", {27}},  // Escape, then an ST that ends nothing, dropped
      {"\033\x9cq", {27, 113}},
      {"\033\2350;x\a", {27}},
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
  // Cut off by the wait before its final byte: the key after it is a key.
  EXPECT_EQ(keys_of(std::vector<std::string_view>{overlong, "q"}), std::vector{113});
  EXPECT_EQ(keys_of(std::vector<std::string_view>{overlong, "\x1b[B"}), (std::vector{0, 80}));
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
      {{"\x1b[", "A"}, {0, 26, 65}},  // Alt+[, then A
      {{"\x1bO", "P"}, {0, 24, 80}},
      {{"\x1b[1;5", "A"}, {65}},
      {{"\x1b\x1b", "[A"}, {0, 1, '[', 'A'}},
      // ESC ESC [ and ESC ESC O cut by the wait: Alt with the character, as ESC [ alone is.
      {{"\x1b\x1b[", "q"}, {0, 26, 113}},
      {{"\x1b\x1bO", "q"}, {0, 24, 113}},
      {{"\x1b]0;ti", "q"}, {113}},
      {{"\xc3", "\xa9"}, {0xC3, 0xA9}},
      // ESC [ M alone is st's Ctrl+Delete, and so it is with fewer than a mouse report's three
      // bytes after it when the wait runs out: they are keys typed after it.
      {{"\x1b[M", "q"}, {0, 147, 113}},
      {{"\x1b[Mqw", "e"}, {0, 147, 113, 119, 101}},
  };
  for (const Split& split : splits) {
    SCOPED_TRACE(testing::PrintToString(split.pieces));
    EXPECT_EQ(keys_of(split.pieces), split.keys);
  }
}

void expect_more_until_whole(std::string_view key) {
  SCOPED_TRACE(testing::PrintToString(std::string(key)));
  for (std::size_t length = 1; length < key.size(); ++length) {
    const Decoded decoded = decode_key(bytes_of(key.substr(0, length)), within_wait, 0x7F);
    EXPECT_EQ(decoded.verdict, Verdict::more) << "after " << length << " bytes";
    EXPECT_EQ(decoded.used, 0U);
  }
  const Decoded whole = decode_key(bytes_of(key), after_wait, 0x7F);
  EXPECT_NE(whole.verdict, Verdict::more);
  EXPECT_EQ(whole.used, key.size());
}

TEST(KeyDecoderTest, EveryProperPrefixOfAKeyAsksForMore) {
  for (const std::string_view key :
       {"\x1b"sv, "\x1b\x1b"sv, "\x1b[A"sv, "\x1bOP"sv, "\x1b[15;5~"sv, "\x1b[[A"sv,
        "\x1b\x1b[1;5A"sv, "\xf0\x9f\x98\x80"sv, "\x1b\xe2\x82\xac"sv, "\x1b]0;t\a"sv,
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
    const Decoded decoded = decode_key(bytes_of(c.bytes), within_wait, 0x7F);
    EXPECT_EQ(decoded.verdict, c.verdict);
    EXPECT_EQ(decoded.used, c.used);
  }
}

TEST(KeyBufferTest, NeverHoldsMoreThanTheLongestSequence) {
  // A report whose numbers run past what the buffer holds, then q, byte by byte: the report is
  // dropped as it arrives, and q is read.
  const std::string report = "\x1b[97:" + std::string(longest_sequence, '1') + ";2u";
  test::KeyReader reader;
  reader.arrive_byte_by_byte(report + "q");
  EXPECT_EQ(reader.codes(), std::vector{int{'q'}});
  EXPECT_FALSE(reader.mid_key());
}

TEST(KeyBufferTest, KeysThatArriveTogetherAreHandedOutOneByOne) {
  KeyBuffer buffer;
  for (const std::uint8_t byte : bytes_of("\x1b[3~x")) {
    buffer.push(byte);
  }
  EXPECT_EQ(buffer.next_key(), named_key(KeyName::del));
  EXPECT_EQ(buffer.next_key(), character_key(U'x'));
  EXPECT_EQ(buffer.next_key(), std::nullopt);
  EXPECT_FALSE(buffer.mid_key());
}

TEST(KeyCodesTest, TheHeldCodeComesOnceAtTheNextCall) {
  KeyCodes codes;
  EXPECT_EQ(codes.take_held(), std::nullopt);
  EXPECT_EQ(codes.press(named_key(KeyName::del)), 0);
  EXPECT_EQ(codes.take_held(), 83);
  EXPECT_EQ(codes.take_held(), std::nullopt);
  EXPECT_EQ(codes.press(character_key(U'x')), 'x');
  EXPECT_EQ(codes.take_held(), std::nullopt);
  // A combination without a code holds nothing, and leaves nothing held.
  EXPECT_EQ(codes.press(named_key(KeyName::center, Modifier::alt)), std::nullopt);
  EXPECT_EQ(codes.take_held(), std::nullopt);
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
  EXPECT_EQ(buffer.next_key(), named_key(KeyName::down));
  EXPECT_FALSE(buffer.mid_key());
}

}  // namespace
}  // namespace demo
