/*
 * Checks that one key press reads as one equal Key however it was delivered. The first test takes
 * a table of presses and runs each row's byte strings through test::KeyReader and its console
 * records through decode_console_record(), comparing both results with a single expected Key. The
 * second test leaves the readers out and calls canonical() on keys built by hand, so a failure
 * there points at the rule itself and not at the decoding. Every encoding starts from fresh reader
 * state, so the order of the rows does not matter.
 */
#include "demo/keys/key.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "demo/keys/console_key_decoder.hpp"
#include "demo/tests/console_records.hpp"
#include "demo/tests/key_reading.hpp"

namespace demo {
namespace {

using namespace std::string_view_literals;
using namespace console;

// Declared as Modifiers, the set, so that one can be passed alone as a key's modifiers or extended
// with a single Modifier, as in ctrl | Modifier::shift.
constexpr Modifiers shift = Modifier::shift;
constexpr Modifiers alt = Modifier::alt;
constexpr Modifiers ctrl = Modifier::ctrl;

// The Key that a terminal's bytes for one press read as, the wait running out after them.
std::vector<Key> keys_of_bytes(std::string_view bytes) {
  // A new reader for each call, so that bytes left unfinished by one encoding cannot join the
  // next.
  test::KeyReader reader;
  reader.arrive_byte_by_byte(bytes);
  // Some encodings begin others: ESC alone is Escape, but it also starts ESC [ A for Up. Only the
  // end of the wait settles that nothing more is coming, so the keys are collected after it.
  reader.wait();
  return reader.keys();
}

// The Keys that a console's records for one press read as.
std::vector<Key> keys_of_records(const std::vector<ConsoleRecord>& records) {
  std::vector<Key> keys;
  // What one record leaves for the next. The emoji row needs it: the console sends U+1F600 as two
  // records, 0xD83D and 0xDE00, and the character is known only once both halves are in: 0x10000 +
  // (0x3D << 10) + 0x200 = 0x1F600.
  ConsolePending pending;
  for (const ConsoleRecord& record : records) {
    const ConsoleDecoded decoded = decode_console_record(record, pending);
    // Taken over before looking at the key, and also when there is none: the first half of a
    // surrogate pair gives no key, and its only result is this state.
    pending = decoded.pending;
    if (decoded.key) {
      keys.push_back(*decoded.key);
    }
  }
  return keys;
}

using test::press;
constexpr auto vk = test::vk_of;

// One press, its canonical Key written out from the rule in key.hpp, and every way a terminal
// or the Windows console (US layout) delivers it. The bytes are the ones docs/keys.md names for
// each terminal family; the records are what Windows reports for the press.
struct Press {
  // Shown in the failure trace only; nothing is compared with it.
  std::string_view what;
  // Has to be in canonical form already, because the readings are compared with it as it stands.
  Key key;
  // Each string is one complete press. The views own nothing, so they must point at string
  // literals. The same bytes may stand in several rows, as "q" does for q and for Shift+q with
  // Caps Lock, and those rows must then expect equal keys.
  std::vector<std::string_view> encodings;
  // The outer list holds alternative deliveries of the press, the inner one the successive records
  // of a single delivery: Escape has two alternatives of one record, the emoji one alternative of
  // two. An inner list needs at least one record, since the failure message reads its last.
  std::vector<std::vector<ConsoleRecord>> records;
};

TEST(CanonicalKeyTest, EveryEncodingOfAPressIsOneEqualKey) {
  // In the CSI forms the modifier parameter is 1 plus Shift 1, Alt 2 and Ctrl 4, so the 7 in ESC [
  // 113 ; 7 u is Alt with Ctrl. A hex escape in a literal swallows every hex digit after it, which
  // is why the one-byte CSI before A is written in octal, "\233A": "\x9bA" would be a single
  // escape. The NUL of Ctrl+2 needs the sv suffix, as a view made from a plain char pointer would
  // end before it.
  const std::vector<Press> presses = {
      {"q", character_key(U'q'), {"q", "\x1b[113u", "\x1b[27;1;113~"}, {{press(vk('Q'), u'q')}}},
      {"Shift+Q",
       character_key(U'q', shift),
       {"Q", "\x1b[113;2u", "\x1b[113:81;2u", "\x1b[81;2u", "\x1b[27;2;81~"},
       {{press(vk('Q'), u'Q', shift_pressed)}, {press(vk('Q'), u'Q', capslock_on)}}},
      // A typed character is final: Caps Lock with Shift+q types q, German Shift+7 types /.
      {"Shift+q with Caps Lock, which types q",
       character_key(U'q'),
       {"q", "\x1b[27;2;113~", "\x1b[113:113;2u"},
       {{press(vk('Q'), u'q', shift_pressed | capslock_on)}}},
      {"Shift+7 on a German keyboard, which types /",
       character_key(U'/'),
       {"/", "\x1b[27;2;47~", "\x1b[55:47;2u"},
       {{press(vk('7'), u'/', shift_pressed)}}},
      {"Alt+Shift+7 on a German keyboard, Alt with /",
       character_key(U'/', alt),
       {"\x1b/", "\x1b[27;4;47~", "\x1b[55:47;4u"},
       {{press(vk('7'), u'/', shift_pressed | left_alt_pressed)}}},
      // French Alt+& (the key where a US keyboard has 1): & is the US Shift+7, so Alt with it is
      // Alt with that key, as number-demo(1) gives it.
      {"Alt+& on a French keyboard, Alt with &",
       character_key(U'7', alt | Modifier::shift),
       {"\x1b&", "\x1b[27;3;38~", "\x1b[38;3u"},
       {{press(vk('1'), u'&', left_alt_pressed)}}},
      {"Shift+1",
       character_key(U'1', shift),
       {"!", "\x1b[49;2u", "\x1b[49:33;2u", "\x1b[27;2;33~"},
       {{press(vk('1'), u'!', shift_pressed)}}},
      {"Ctrl+A",
       character_key(U'a', ctrl),
       {"\x01", "\x1b[97;5u", "\x1b[27;5;97~"},
       {{press(vk('A'), 1, left_ctrl_pressed)}}},
      {"Ctrl+Shift+A",
       character_key(U'a', ctrl | Modifier::shift),
       {"\x1b[97;6u", "\x1b[27;6;65~"},
       {{press(vk('A'), 1, left_ctrl_pressed | shift_pressed)}}},
      // With Caps Lock on, xterm's modifyOtherKeys 2 reports the letter in the case Caps Lock
      // gave it: Ctrl+a as ESC [ 27 ; 5 ; 65 ~, Ctrl+Shift+a as ESC [ 27 ; 6 ; 97 ~, Alt+Ctrl+q as
      // 81, and so with formatOtherKeys (ESC [ 65 ; 5 u). The control character that Ctrl makes
      // shows no case, and Shift is as held.
      {"Ctrl+A with Caps Lock on",
       character_key(U'a', ctrl),
       {"\x01", "\x1b[97;5u", "\x1b[27;5;65~", "\x1b[65;5u"},
       {{press(vk('A'), 1, left_ctrl_pressed | capslock_on)}}},
      {"Ctrl+Shift+A with Caps Lock on",
       character_key(U'a', ctrl | Modifier::shift),
       {"\x1b[97;6u", "\x1b[27;6;97~"},
       {{press(vk('A'), 1, left_ctrl_pressed | shift_pressed | capslock_on)}}},
      {"Alt+Ctrl+Q with Caps Lock on",
       character_key(U'q', alt | Modifier::ctrl),
       {"\x1b\x11", "\x1b[113;7u", "\x1b[27;7;81~", "\x1b[81;7u"},
       {{press(vk('Q'), 0, left_alt_pressed | left_ctrl_pressed | capslock_on)}}},
      {"Ctrl+2",
       character_key(U'2', ctrl),
       {"\0"sv, "\x1b[50;5u", "\x1b[27;5;50~"},
       {{press(vk_2, 0, left_ctrl_pressed)}}},
      {"Ctrl+Shift+2, Ctrl+@",
       character_key(U'2', ctrl | Modifier::shift),
       {"\x1b[50;6u", "\x1b[27;6;64~"},
       {{press(vk_2, 0, left_ctrl_pressed | shift_pressed)}}},
      {"Ctrl+6",
       character_key(U'6', ctrl),
       {"\x1e", "\x1b[54;5u"},
       {{press(vk('6'), 0, left_ctrl_pressed)}}},
      {"Ctrl+-",
       character_key(U'-', ctrl),
       {"\x1f", "\x1b[45;5u"},
       {{press(vk_oem_minus, 0, left_ctrl_pressed)}}},
      {"Alt+Q",
       character_key(U'q', alt),
       {"\x1bq", "\x1b[113;3u", "\x1b[27;3;113~"},
       {{press(vk('Q'), u'q', left_alt_pressed)}}},
      {"Alt+Ctrl+Q",
       character_key(U'q', alt | Modifier::ctrl),
       {"\x1b\x11", "\x1b[113;7u", "\x1b[27;7;113~"},
       {{press(vk('Q'), 0, left_alt_pressed | left_ctrl_pressed)}}},
      {"Alt+Shift+1",
       character_key(U'1', alt | Modifier::shift),
       {"\x1b!", "\x1b[49;4u", "\x1b[33;4u", "\x1b[49:33;4u", "\x1b[27;4;33~"},
       {{press(vk('1'), u'!', left_alt_pressed | shift_pressed)}}},
      {"Space", character_key(U' '), {" ", "\x1b[32u"}, {{press(vk_space, u' ')}}},
      {"Shift+Space",
       character_key(U' '),
       {"\x1b[32;2u"},
       {{press(vk_space, u' ', shift_pressed)}}},
      {"é",
       character_key(U'\u00e9'),
       {"\xc3\xa9", "\xe9", "\x1b[233u"},
       {{press(vk('2'), u'\u00e9')}}},
      {"an emoji",
       character_key(U'\U0001F600'),
       {"\xf0\x9f\x98\x80", "\x1b[128512u"},
       {{press(0, u'\xd83d'), press(0, u'\xde00')}}},
      {"Enter", named_key(KeyName::enter), {"\r", "\x1b[13u"}, {{press(vk_return, u'\r')}}},
      {"Escape",
       named_key(KeyName::escape),
       {"\x1b", "\x1b[27u"},
       {{press(vk_escape, u'\x1b')}, {press(vk_escape, 0)}}},
      {"Backspace",
       named_key(KeyName::backspace),
       {"\x7f", "\x1b[127u"},
       {{press(vk_back, u'\b')}}},
      {"Ctrl+Backspace",
       named_key(KeyName::backspace, ctrl),
       {"\x1b[127;5u", "\x1b[27;5;127~", "\x1b[27;5;8~", "\x1b[8;5u"},
       {{press(vk_back, u'\x7f', left_ctrl_pressed)}}},
      {"Shift+Tab",
       named_key(KeyName::tab, shift),
       {"\x1b[Z", "\x1b[9;2u", "\x1b[27;2;9~"},
       {{press(vk_tab, u'\t', shift_pressed)}}},
      {"Up",
       named_key(KeyName::up),
       {"\x1b[A", "\x1bOA", "\x1b[57419u", "\233A"},
       {{press(vk_up, 0, enhanced_key)}, {press(vk_up, 0)}}},
      {"Ctrl+Up",
       named_key(KeyName::up, ctrl),
       {"\x1b[1;5A", "\x1bO5A", "\x1bOa", "\x1b[57419;5u"},
       {{press(vk_up, 0, enhanced_key | left_ctrl_pressed)}}},
      {"Alt+Up",
       named_key(KeyName::up, alt),
       {"\x1b[1;3A", "\x1b\x1b[A", "\x1b\x1bOA"},
       {{press(vk_up, 0, enhanced_key | left_alt_pressed)}}},
      {"F1", named_key(KeyName::f1), {"\x1bOP", "\x1b[11~", "\x1b[[A"}, {{press(vk_f1, 0)}}},
      {"Ctrl+Delete",
       named_key(KeyName::del, ctrl),
       {"\x1b[3;5~", "\x1b[M", "\x1b[3^", "\x1b[57426;5u"},
       {{press(vk_delete, 0, enhanced_key | left_ctrl_pressed)}}},
      {"keypad 5 without Num Lock",
       named_key(KeyName::center),
       {"\x1b[E", "\x1bOE", "\x1b[G", "\x1b[57427u"},
       {{press(vk_clear, 0)}}},
      {"keypad 1 with Num Lock",
       character_key(U'1'),
       {"1", "\x1bOq", "\x1b[57400u"},
       {{press(vk_numpad0 + 1, u'1', numlock_on)}}},
      {"Ctrl+keypad 1, with Num Lock on or off",
       named_key(KeyName::end, ctrl),
       {"\x1b[1;5F", "\x1bO5q", "\x1b[57400;5u", "\x1b[57424;5u"},
       {{press(vk_numpad0 + 1, 0, numlock_on | left_ctrl_pressed)},
        {press(vk_numpad0 + 1, u'1', numlock_on | left_ctrl_pressed)},
        {press(vk_end, 0, left_ctrl_pressed)}}},
      {"Shift+keypad 1 with Num Lock off, which types 1",
       character_key(U'1'),
       {"1", "\x1b[57400;2u"},
       {{press(vk_end, 0, shift_pressed)}}},
  };
  for (const Press& p : presses) {
    SCOPED_TRACE(p.what);
    // Tests the row before the readers: an expected key written as Q, and not as q with Shift,
    // would otherwise look like a decoding failure in every encoding below.
    EXPECT_EQ(canonical(p.key), p.key) << "the expected key is canonical";
    for (const std::string_view bytes : p.encodings) {
      // Compared as a list of exactly one key, so a sequence that falls apart fails too, such as
      // ESC [ A read as Escape, [ and A, and so does one that gives no key.
      EXPECT_EQ(keys_of_bytes(bytes), std::vector{p.key})
          << "sent as " << testing::PrintToString(std::string(bytes));
    }
    for (const std::vector<ConsoleRecord>& records : p.records) {
      // The same single-key rule for records: a surrogate pair must give one key, not two or none.
      EXPECT_EQ(keys_of_records(records), std::vector{p.key})
          << "from the record of virtual key " << records.back().virtual_key;
    }
  }
}

// The control rows show what canonical() cannot decide. As characters, 0x1B becomes Ctrl+[ and
// 0x7F becomes Ctrl+Backspace, while the first test expects the lone bytes to read as Escape and
// plain Backspace, so the decoders must name those keys themselves. Shift is kept only where it
// tells keys apart: Q becomes q with Shift and Up keeps it, but Space and U+00C9 lose it.
TEST(CanonicalKeyTest, TheRuleMakesOneFormOfEachKey) {
  struct Case {
    Key given;
    Key canonical;
  };
  for (const Case& c : std::vector<Case>{
           {character_key(U'Q'), character_key(U'q', shift)},
           {character_key(U'Q', shift), character_key(U'q', shift)},
           {character_key(U'!', alt), character_key(U'1', alt | Modifier::shift)},
           {character_key(U'~'), character_key(U'`', shift)},
           {character_key(U'|', ctrl), character_key(U'\\', ctrl | Modifier::shift)},
           {character_key(0x01), character_key(U'a', ctrl)},
           {character_key(0x01, ctrl | Modifier::shift),
            character_key(U'a', ctrl | Modifier::shift)},
           {character_key(0x00), character_key(U'2', ctrl)},
           {character_key(0x1B), character_key(U'[', ctrl)},
           {character_key(0x1C), character_key(U'\\', ctrl)},
           {character_key(0x1D), character_key(U']', ctrl)},
           {character_key(0x1E), character_key(U'6', ctrl)},
           {character_key(0x1F), character_key(U'-', ctrl)},
           {character_key(0x7F), named_key(KeyName::backspace, ctrl)},
           {character_key(U'\u00c9', shift), character_key(U'\u00c9')},
           {character_key(U' ', shift | Modifier::alt), character_key(U' ', alt)},
           {named_key(KeyName::up, shift), named_key(KeyName::up, shift)},
       }) {
    SCOPED_TRACE(test::describe(c.given));
    EXPECT_EQ(canonical(c.given), c.canonical);
    // Each expected key must be a fixed point, so that a key already in canonical form can pass
    // through again unharmed: Alt+! becomes 1 with Alt and Shift, and that must stay as it is.
    EXPECT_EQ(canonical(c.canonical), c.canonical) << "canonical twice is canonical once";
  }
}

}  // namespace
}  // namespace demo
