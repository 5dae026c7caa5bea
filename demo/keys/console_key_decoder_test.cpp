/*
 * Checks how decode_console_record() turns Windows console input records into the codes a program
 * reads. Each test is a table of named cases: a list of records built with press(), release() or
 * event(), and the codes they must yield. expect_keys() runs a table, and keys_of() feeds one
 * case's records to the decoder in order, handing the pending state of each answer to the next
 * call, which is how surrogate pairs and Alt codes spread over several records come together. On
 * the way every answer is also checked against the rules in is_well_formed(), so a case can fail
 * even when its codes are right.
 */
#include "demo/keys/console_key_decoder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "demo/tests/console_records.hpp"
#include "demo/tests/key_reading.hpp"

namespace demo {
namespace {

using namespace console;

constexpr std::uint32_t left_alt = left_alt_pressed;
constexpr std::uint32_t left_ctrl = left_ctrl_pressed;
constexpr std::uint32_t shift_held = shift_pressed;
// Tells the grey keys from the keypad keys that share their virtual-key code. It decides the
// result when Shift is held: vk_end with this flag stays End, {0, 79}, and without it, Num Lock
// off, it is the keypad's 1.
constexpr std::uint32_t enhanced = enhanced_key;
// Both bits have to be set together: right_alt_pressed without left Ctrl is an ordinary Alt, and
// the Alt tests expect {0, 16} for it with q, while both bits with the character @ give 64.
constexpr std::uint32_t altgr = right_alt_pressed | left_ctrl_pressed;  // as Windows reports it

using test::press;
using test::release;
using test::vk_of;

// A record of another kind whose key fields hold what a key press would: only the event type may
// decide that it is no key.
ConsoleRecord event(std::uint16_t event_type) {
  ConsoleRecord record = press(vk_of('Q'), u'q');
  // The virtual-key code and character of q stay in the record, so a decoder that did not look at
  // the event type would return 113 where the tables expect an empty list.
  record.event_type = event_type;
  return record;
}

// What every answer keeps to: a key is canonical and leaves no half character pending.
testing::AssertionResult is_well_formed(const ConsoleDecoded& decoded) {
  // A high half left behind by a finished key could join a low half that comes later. For the
  // units d83d, q, de00 the answer must be 113 alone, so the key has to clear the half; 0 stands
  // for none pending.
  if (decoded.key && decoded.pending.high_surrogate != 0) {
    return testing::AssertionFailure() << "a key that leaves something pending";
  }
  // A canonical key is one that canonical() returns unchanged. {q, Shift} passes, since q is a US
  // key's unshifted character; a bare {Q} fails, because canonical() turns it into {q, Shift}.
  if (decoded.key && canonical(*decoded.key) != *decoded.key) {
    return testing::AssertionFailure() << "a key that is not canonical";
  }
  return testing::AssertionSuccess();
}

// Every code that read_key() would return, call after call, for `records` read one after
// another: a key without a character gives 0 and then its PC scan code.
std::vector<int> keys_of(const std::vector<ConsoleRecord>& records) {
  std::vector<int> keys;
  // A fresh state for each case keeps the rows of a table independent: a half pair or an open Alt
  // code at the end of one row cannot reach the next.
  ConsolePending pending;
  for (const ConsoleRecord& record : records) {
    const ConsoleDecoded decoded = decode_console_record(record, pending);
    // A fatal ASSERT_TRUE would not compile here, as it returns without a value and this function
    // returns a vector. The loop therefore goes on after a failure, and the codes are still
    // compared.
    EXPECT_TRUE(is_well_formed(decoded));
    // Taken over from each answer, with or without a key. A high half gives no key but has to be
    // remembered: were this inside the condition below, d83d followed by de00 would never become
    // 0x1F600.
    pending = decoded.pending;
    if (decoded.key) {
      const std::vector<int> codes = test::codes_of(*decoded.key);
      // The codes are joined without a mark between keys, so {0, 72, 113} is Up followed by q, two
      // keys, while {0, 3} is the single key Ctrl+2. Read a 0 together with the code after it.
      keys.insert(keys.end(), codes.begin(), codes.end());
    }
  }
  return keys;
}

// One row of a table. The name is only a view, so it must refer to text that outlives the case, as
// the string literals in these tables do. An empty list of keys is an expectation of its own: the
// records must yield nothing at all.
struct RecordCase {
  std::string_view what;
  std::vector<ConsoleRecord> records;
  std::vector<int> keys;
};

void expect_keys(const std::vector<RecordCase>& cases) {
  for (const RecordCase& c : cases) {
    // All rows are compared by the same line below, so the name in the trace is what tells which
    // row failed. It also covers the failures reported from inside keys_of().
    SCOPED_TRACE(c.what);
    EXPECT_EQ(keys_of(c.records), c.keys);
  }
}

// The character in the record decides the code, not the key's place: the French é comes with
// virtual-key code 0x32, the code of the 2 key, and must give 0xE9. Codes above 127 are returned
// whole, without a leading 0. The lock flags and the enhanced flag must leave the result alone, as
// Caps Lock with Q and the keypad Enter show.
TEST(ConsoleKeyDecoderTest, CharactersReturnTheirCodes) {
  expect_keys({
      {"q", {press(vk_of('Q'), u'q')}, {113}},
      {"Shift+q", {press(vk_of('Q'), u'Q', shift_held)}, {81}},
      {"q with Caps Lock", {press(vk_of('Q'), u'Q', capslock_on)}, {81}},
      {"Enter", {press(0x0D, u'\r')}, {13}},
      {"keypad Enter", {press(0x0D, u'\r', enhanced | numlock_on)}, {13}},
      {"Escape", {press(vk_escape, u'\x1b')}, {27}},
      {"Backspace", {press(0x08, u'\b')}, {8}},
      {"Tab", {press(vk_tab, u'\t')}, {9}},
      {"Space", {press(0x20, u' ')}, {32}},
      {"é on a French keyboard", {press(0x32, u'\u00e9')}, {0xE9}},
      {"ü on a German keyboard", {press(0xBA, u'\u00fc')}, {0xFC}},
  });
}

// The console hands over the character the layout typed, with SHIFT_PRESSED set because Shift was
// held: the character is final, and Shift is not applied to it again. The records are the ones
// Windows gives on a German (QWERTZ) and a French (AZERTY) layout, and with Caps Lock on; the
// expected codes are the characters printed on the keys.
TEST(ConsoleKeyDecoderTest, ATypedCharacterIsNeverShiftedAgain) {
  // The numbers tell the two readings apart. With Caps Lock on, Shift+Q arrives as q with the
  // Shift flag; keeping that flag would make {q, Shift}, which is Q, 81, instead of 113. For the
  // German Shift+7, {/, Shift} would be a US question mark, 63, instead of 47. typed_key() drops
  // Shift before it calls canonical() for this reason, and keeps it only for control characters
  // and letters with Ctrl.
  expect_keys({
      {"Caps Lock on, Shift+Q", {press(vk_of('Q'), u'q', shift_held | capslock_on)}, {113}},
      {"Caps Lock on, Q", {press(vk_of('Q'), u'Q', capslock_on)}, {81}},
      {"Shift+Q without Caps Lock", {press(vk_of('Q'), u'Q', shift_held)}, {81}},
      {"German Shift+7", {press(vk_of('7'), u'/', shift_held)}, {47}},
      {"German Shift+0", {press(vk_0, u'=', shift_held)}, {61}},
      {"German Shift+,", {press(vk_oem_comma, u';', shift_held)}, {59}},
      {"German Shift+#", {press(vk_oem_2, u'\'', shift_held)}, {39}},
      {"French Shift+& (the 1 key)", {press(vk_of('1'), u'1', shift_held)}, {49}},
      {"French Shift+a grave (the 0 key)", {press(vk_0, u'0', shift_held)}, {48}},
      {"French &", {press(vk_of('1'), u'&')}, {38}},
      {"German AltGr+Q with Shift held still types @",
       {press(vk_of('Q'), u'@', altgr | shift_held)},
       {64}},
      {"German Alt+Shift+7: Alt with /", {press(vk_of('7'), u'/', shift_held | left_alt)}, {0, 53}},
      {"Ctrl+Shift+A", {press(vk_of('A'), 1, left_ctrl | shift_held)}, {1}},
      // Alt with a letter is named by the letter typed (key.hpp): on a French keyboard the key
      // where a US keyboard has Q types a, and Alt with it is Alt+A.
      {"French Alt+A", {press(vk_of('A'), u'a', left_alt)}, {0, 30}},
  });
}

// A control character leads back to its key: 3 is below 0x20, so key_of_control() gives c and the
// key is {c, Ctrl}. When the record's character is 0 the virtual-key code has to decide, because
// the same 0 comes with Ctrl+2, Ctrl+6 and Ctrl+1. control_of() has NUL for 2, 0x1E (30) for 6 and
// 0x1F (31) for the minus key, but nothing for 1, so that last one yields no key.
TEST(ConsoleKeyDecoderTest, CtrlWithALetterIsItsControlCharacter) {
  expect_keys({
      {"Ctrl+C, read as a key with processed input off", {press(vk_of('C'), 3, left_ctrl)}, {3}},
      {"Ctrl+A", {press(vk_of('A'), 1, left_ctrl)}, {1}},
      {"right Ctrl+Z", {press(vk_of('Z'), 26, right_ctrl_pressed | enhanced)}, {26}},
      {"Ctrl+[", {press(0xDB, u'\x1b', left_ctrl)}, {27}},
      {"Ctrl+Backspace", {press(0x08, u'\x7f', left_ctrl)}, {127}},
      {"Ctrl+Enter", {press(0x0D, u'\n', left_ctrl)}, {10}},
      {"Ctrl+2 types NUL, 0 then 3 on a PC", {press(vk_2, 0, left_ctrl)}, {0, 3}},
      {"Ctrl+@ is Ctrl+Shift+2", {press(vk_2, 0, left_ctrl | shift_held)}, {0, 3}},
      // Ctrl+6 and Ctrl+- type RS and US on a PC, but the console gives them no character.
      {"Ctrl+6", {press(vk_of('6'), 0, left_ctrl)}, {30}},
      {"Ctrl+Shift+6, Ctrl+^", {press(vk_of('6'), 0, left_ctrl | shift_held)}, {30}},
      {"Ctrl+-", {press(vk_oem_minus, 0, left_ctrl)}, {31}},
      {"Ctrl+Shift+-, Ctrl+_", {press(vk_oem_minus, 0, left_ctrl | shift_held)}, {31}},
      {"Ctrl+1 has no PC code: no key", {press(vk_of('1'), 0, left_ctrl)}, {}},
  });
}

// A character that arrives with Ctrl and Alt both held was made by them, so neither counts as a
// modifier any more: @ is 64, not an Alt or Ctrl code. With the AltGr bits and character 0 nothing
// was typed, and the result is empty. The row for the 2 key guards this, since character 0 on that
// key with Ctrl alone is NUL, {0, 3}.
TEST(ConsoleKeyDecoderTest, AltGrGivesTheCharacterNotAnAltCode) {
  expect_keys({
      {"AltGr+Q is @ on a German keyboard", {press(vk_of('Q'), u'@', altgr)}, {64}},
      {"AltGr+E is the euro sign", {press(vk_of('E'), u'\u20ac', altgr)}, {0x20AC}},
      {"AltGr+ß is a backslash", {press(0xDB, u'\\', altgr)}, {92}},
      {"left Ctrl+Alt is AltGr too", {press(vk_of('Q'), u'@', left_ctrl | left_alt)}, {64}},
      {"AltGr with the Alt and Ctrl presses before it",
       {press(vk_control, 0, left_ctrl), press(vk_menu, 0, altgr | enhanced),
        press(vk_of('Q'), u'@', altgr)},
       {64}},
      {"AltGr+A types nothing on a German keyboard", {press(vk_of('A'), 0, altgr)}, {}},
      {"AltGr+2 types nothing on a US-International keyboard", {press(vk_2, 0, altgr)}, {}},
  });
}

// An Alt code belongs to the US key that types the character: for an exclamation mark canonical()
// gives {1, Shift+Alt}, and as Alt ranks above Shift the code is that of Alt+1, 120. Left Ctrl
// with left Alt and character 0 falls back on the virtual-key code, unlike the AltGr bits, which
// give nothing there. A character without an Alt code comes back as itself, so Alt+Space is 32.
TEST(ConsoleKeyDecoderTest, AltWithACharacterGivesItsPcAltCode) {
  expect_keys({
      {"Alt+q", {press(vk_of('Q'), u'q', left_alt)}, {0, 16}},
      {"right Alt+q on a keyboard without AltGr",
       {press(vk_of('Q'), u'q', right_alt_pressed)},
       {0, 16}},
      {"Alt+Shift+Q", {press(vk_of('Q'), u'Q', left_alt | shift_held)}, {0, 16}},
      {"Alt+a", {press(vk_of('A'), u'a', left_alt)}, {0, 30}},
      {"Alt+m", {press(vk_of('M'), u'm', left_alt)}, {0, 50}},
      {"Alt+1", {press(0x31, u'1', left_alt)}, {0, 120}},
      {"Alt+=", {press(0xBB, u'=', left_alt)}, {0, 131}},
      {"Alt+Enter", {press(0x0D, u'\r', left_alt)}, {0, 28}},
      {"Alt+Backspace", {press(0x08, u'\b', left_alt)}, {0, 14}},
      {"Alt+Escape", {press(vk_escape, u'\x1b', left_alt)}, {0, 1}},
      {"Alt+Tab", {press(vk_tab, u'\t', left_alt)}, {0, 165}},
      {"Alt with its own press first",
       {press(vk_menu, 0, left_alt), press(vk_of('Q'), u'q', left_alt),
        release(vk_of('Q'), u'q', left_alt), release(vk_menu, 0)},
       {0, 16}},
      {"Alt+Shift+1 is Alt+1, as Alt ranks first",
       {press(0x31, u'!', left_alt | shift_held)},
       {0, 120}},
      {"left Ctrl+Alt+Q, which has no AltGr character, is Alt+Q, as Alt ranks first",
       {press(vk_of('Q'), 0, left_alt | left_ctrl)},
       {0, 16}},
      {"left Ctrl+Alt+9 without a character is Alt+9",
       {press(vk_9, 0, left_alt | left_ctrl)},
       {0, 128}},
      {"left Ctrl+Alt+0 without a character is Alt+0",
       {press(vk_0, 0, left_alt | left_ctrl)},
       {0, 129}},
      // No Alt code: the character itself, never lost.
      {"Alt+Space", {press(0x20, u' ', left_alt)}, {32}},
      {"Alt+é", {press(0x32, u'\u00e9', left_alt)}, {0xE9}},
  });
}

// These records carry character 0, so the virtual-key code alone names the key, and without
// modifiers the grey and the keypad key give the same code. The function keys run on only up to
// F10: F5 is 59 + 4 = 63 and F10 is 59 + 9 = 68, but F11 is 133, not 69, so F11 and F12 cannot be
// computed from F1.
TEST(ConsoleKeyDecoderTest, CursorEditingAndFunctionKeysGiveTheirPcScanCodes) {
  expect_keys({
      {"grey Up", {press(vk_up, 0, enhanced)}, {0, 72}},
      {"grey Down", {press(vk_down, 0, enhanced)}, {0, 80}},
      {"grey Left", {press(vk_left, 0, enhanced)}, {0, 75}},
      {"grey Right", {press(vk_right, 0, enhanced)}, {0, 77}},
      {"grey Home", {press(vk_home, 0, enhanced)}, {0, 71}},
      {"grey End", {press(vk_end, 0, enhanced)}, {0, 79}},
      {"grey Page Up", {press(vk_prior, 0, enhanced)}, {0, 73}},
      {"grey Page Down", {press(vk_next, 0, enhanced)}, {0, 81}},
      {"grey Insert", {press(vk_insert, 0, enhanced)}, {0, 82}},
      {"grey Delete", {press(vk_delete, 0, enhanced)}, {0, 83}},
      {"keypad 8 without Num Lock is Up", {press(vk_up, 0)}, {0, 72}},
      {"keypad 1 without Num Lock is End", {press(vk_end, 0)}, {0, 79}},
      {"keypad . without Num Lock is Delete", {press(vk_delete, 0)}, {0, 83}},
      {"F1", {press(vk_f1, 0)}, {0, 59}},
      {"F5", {press(vk_f1 + 4, 0)}, {0, 63}},
      {"F10", {press(vk_f1 + 9, 0)}, {0, 68}},
      {"F11", {press(vk_f1 + 10, 0)}, {0, 133}},
      {"F12", {press(vk_f12, 0)}, {0, 134}},
  });
}

// With several modifiers held one code is chosen, Alt before Ctrl before Shift: Ctrl+Alt+Up is
// 152, the code of Alt+Up, and Ctrl+Shift+Up is 141, the code of Ctrl+Up. A combination without a
// code of its own falls back on the plain key, as Shift+Up does with 72. F1 moves by ten for each
// modifier (84, 94, 104), while F11 and F12 again have numbers apart.
TEST(ConsoleKeyDecoderTest, ModifiersGiveThePcCombinationCodes) {
  expect_keys({
      {"Shift+Up is Up", {press(vk_up, 0, enhanced | shift_held)}, {0, 72}},
      {"Ctrl+Up", {press(vk_up, 0, enhanced | left_ctrl)}, {0, 141}},
      {"Ctrl+Left", {press(vk_left, 0, enhanced | right_ctrl_pressed)}, {0, 115}},
      {"Ctrl+Right", {press(vk_right, 0, enhanced | left_ctrl)}, {0, 116}},
      {"Ctrl+Home", {press(vk_home, 0, enhanced | left_ctrl)}, {0, 119}},
      {"Ctrl+Page Up", {press(vk_prior, 0, enhanced | left_ctrl)}, {0, 132}},
      {"Ctrl+Delete", {press(vk_delete, 0, enhanced | left_ctrl)}, {0, 147}},
      {"Alt+grey Up", {press(vk_up, 0, enhanced | left_alt)}, {0, 152}},
      {"Alt+grey Home", {press(vk_home, 0, enhanced | left_alt)}, {0, 151}},
      {"Alt+grey Delete", {press(vk_delete, 0, enhanced | left_alt)}, {0, 163}},
      {"Alt+keypad Delete, which is no digit", {press(vk_delete, 0, left_alt)}, {0, 163}},
      {"Ctrl+Alt+Up: Alt wins", {press(vk_up, 0, enhanced | left_alt | left_ctrl)}, {0, 152}},
      {"Ctrl+Shift+Up: Ctrl wins", {press(vk_up, 0, enhanced | left_ctrl | shift_held)}, {0, 141}},
      {"Shift+F1", {press(vk_f1, 0, shift_held)}, {0, 84}},
      {"Ctrl+F1", {press(vk_f1, 0, left_ctrl)}, {0, 94}},
      {"Alt+F1", {press(vk_f1, 0, left_alt)}, {0, 104}},
      {"Shift+F11", {press(vk_f1 + 10, 0, shift_held)}, {0, 135}},
      {"Alt+F12", {press(vk_f12, 0, left_alt)}, {0, 140}},
      {"Shift+Tab", {press(vk_tab, u'\t', shift_held)}, {0, 15}},
      {"Ctrl+Tab", {press(vk_tab, u'\t', left_ctrl)}, {0, 148}},
      {"Ctrl+keypad 5 without Num Lock", {press(vk_clear, 0, left_ctrl)}, {0, 143}},
      {"keypad 5 without Num Lock", {press(vk_clear, 0)}, {0, 76}},
      {"Scroll Lock's state changes nothing", {press(vk_up, 0, enhanced | scrolllock_on)}, {0, 72}},
  });
}

// The operators need names of their own because their characters also exist on the main block:
// canonical() would make {8, Shift} of an asterisk, and with Alt that is Alt+8 rather than 55.
// With Ctrl the character is 0, and only the virtual-key code is left to identify the key. The two
// Enter keys share code 0x0D, so the enhanced flag alone separates Alt+Enter, 28, from Alt+keypad
// Enter, 166.
TEST(ConsoleKeyDecoderTest, TheKeypadWithNumLockTypesItsCharacters) {
  expect_keys({
      {"keypad 0", {press(vk_numpad0, u'0', numlock_on)}, {'0'}},
      {"keypad 5", {press(vk_numpad0 + 5, u'5', numlock_on)}, {'5'}},
      {"keypad 9", {press(vk_numpad9, u'9', numlock_on)}, {'9'}},
      {"keypad .", {press(0x6E, u'.', numlock_on)}, {'.'}},
      {"keypad *", {press(0x6A, u'*', numlock_on)}, {'*'}},
      {"keypad /, a grey key", {press(0x6F, u'/', numlock_on | enhanced)}, {'/'}},
      {"Ctrl+keypad /", {press(0x6F, 0, numlock_on | enhanced | left_ctrl)}, {0, 149}},
      {"Alt+keypad *", {press(0x6A, u'*', numlock_on | left_alt)}, {0, 55}},
      {"Ctrl+keypad -", {press(0x6D, 0, numlock_on | left_ctrl)}, {0, 142}},
      {"Alt+keypad +", {press(0x6B, u'+', numlock_on | left_alt)}, {0, 78}},
      {"keypad Enter", {press(0x0D, u'\r', enhanced)}, {13}},
      {"Ctrl+keypad Enter", {press(0x0D, u'\n', enhanced | left_ctrl)}, {10}},
      {"Alt+keypad Enter", {press(0x0D, u'\r', enhanced | left_alt)}, {0, 166}},
  });
}

// The keypad's digit keys as the PC reads them (IBM 5150 and XT Technical References, "Shift
// States"): Ctrl gives the Ctrl code of the key's cursor function whatever Num Lock says, and
// Shift reverses Num Lock. Windows reports a keypad key with Num Lock off by its cursor key's
// virtual-key code without ENHANCED_KEY, and with Num Lock on as VK_NUMPAD0..9 or VK_DECIMAL;
// with Num Lock on it lifts Shift itself and sends the cursor key.
TEST(ConsoleKeyDecoderTest, TheKeypadsDigitKeysFollowThePcShiftStates) {
  // The Num Lock flag decides what Shift means for a cursor code without the enhanced flag: vk_end
  // with Shift is the digit 1 when the flag is clear, and stays End, 79, when it is set. Ctrl has
  // to be looked at before the typed character, since one row carries a 1 with Ctrl and must still
  // give 117; keypad_key() does so by returning the cursor key, End with Ctrl.
  expect_keys({
      {"Shift+keypad 1, Num Lock off", {press(vk_end, 0, shift_held)}, {'1'}},
      {"Shift+keypad 0, Num Lock off", {press(vk_insert, 0, shift_held)}, {'0'}},
      {"Shift+keypad 8, Num Lock off", {press(vk_up, 0, shift_held)}, {'8'}},
      {"Shift+keypad ., Num Lock off", {press(vk_delete, 0, shift_held)}, {'.'}},
      {"Shift+keypad 5, Num Lock off", {press(vk_clear, 0, shift_held)}, {'5'}},
      {"Shift+grey End stays End", {press(vk_end, 0, enhanced | shift_held)}, {0, 79}},
      {"Shift+keypad 1, Num Lock on, as Windows sends it", {press(vk_end, 0, numlock_on)}, {0, 79}},
      {"Shift+keypad 1, Num Lock on, with Shift still held",
       {press(vk_end, 0, numlock_on | shift_held)},
       {0, 79}},
      {"keypad 1 with Shift still held, Num Lock on, typing 1",
       {press(vk_numpad0 + 1, u'1', numlock_on | shift_held)},
       {'1'}},
      {"keypad . with Shift still held, Num Lock on",
       {press(vk_decimal, u'.', numlock_on | shift_held)},
       {'.'}},
      {"Ctrl+keypad 1, Num Lock on", {press(vk_numpad0 + 1, 0, numlock_on | left_ctrl)}, {0, 117}},
      {"Ctrl+keypad 1, Num Lock on, with the character wine gives",
       {press(vk_numpad0 + 1, u'1', numlock_on | left_ctrl)},
       {0, 117}},
      {"Ctrl+keypad 1, Num Lock off", {press(vk_end, 0, left_ctrl)}, {0, 117}},
      {"Ctrl+keypad 0, Num Lock on", {press(vk_numpad0, 0, numlock_on | left_ctrl)}, {0, 146}},
      {"Ctrl+keypad 7, Num Lock on", {press(vk_numpad0 + 7, 0, numlock_on | left_ctrl)}, {0, 119}},
      {"Ctrl+keypad 8, Num Lock on", {press(vk_numpad0 + 8, 0, numlock_on | left_ctrl)}, {0, 141}},
      {"Ctrl+keypad 5, Num Lock on", {press(vk_numpad0 + 5, 0, numlock_on | left_ctrl)}, {0, 143}},
      {"Ctrl+keypad ., Num Lock on", {press(vk_decimal, 0, numlock_on | left_ctrl)}, {0, 147}},
  });
}

// Character 8 alone would be canonical {h, Ctrl}, so the virtual-key code is what names the
// Backspace key. 0x7F is different: canonical() itself makes it Backspace with Ctrl, 127. Escape
// must not depend on a character either, and gives 27 when the record has none.
TEST(ConsoleKeyDecoderTest, BackspaceAndEnterGiveThePcCodes) {
  expect_keys({
      {"Backspace", {press(0x08, u'\b')}, {8}},
      {"Ctrl+Backspace", {press(0x08, u'\x7f', left_ctrl)}, {127}},
      {"Enter", {press(0x0D, u'\r')}, {13}},
      {"Ctrl+Enter", {press(0x0D, u'\n', left_ctrl)}, {10}},
      {"Escape", {press(vk_escape, u'\x1b')}, {27}},
      {"Escape without a character, as wine gives it", {press(vk_escape, 0)}, {27}},
  });
}

// Alt held while `digits` are typed on the keypad with Num Lock on, then released with
// `composed`, the character the console made of them.
std::vector<ConsoleRecord> alt_keypad_code(std::string_view digits, char16_t composed) {
  std::vector<ConsoleRecord> records{press(vk_menu, 0, left_alt | numlock_on)};
  for (const char digit : digits) {
    // The digits 0 to 9 have consecutive virtual-key codes, so "0233" gives vk_numpad0 plus 0, 2,
    // 3 and 3. Anything but a decimal digit in the string would name some other key.
    const auto key = static_cast<std::uint16_t>(vk_numpad0 + (digit - '0'));
    records.push_back(press(key, 0, left_alt | numlock_on));
    records.push_back(release(key, 0, left_alt | numlock_on));
  }
  // The Alt flag is already gone in this record, since the key is up. The decoder can therefore
  // recognise the end of the code only by vk_menu and by what it remembers from the records
  // before.
  records.push_back(release(vk_menu, composed, numlock_on));
  return records;
}

// The result is the character on the release of Alt; the digits between are not keys. That release
// counts only after a press of Alt and only if no key was read since, otherwise Alt+x in the wine
// form would give {0, 45, 120} instead of {0, 45}. A repeated press of Alt between the digits must
// not spoil the code.
TEST(ConsoleKeyDecoderTest, AltKeypadCodesGiveTheComposedCharacter) {
  expect_keys({
      {"Alt+0233 with Num Lock", alt_keypad_code("0233", u'\u00e9'), {0xE9}},
      {"Alt+0233 without Num Lock, on the keypad's cursor keys",
       {press(vk_menu, 0, left_alt), press(vk_insert, 0, left_alt), release(vk_insert, 0, left_alt),
        press(vk_down, 0, left_alt), release(vk_down, 0, left_alt), press(vk_next, 0, left_alt),
        release(vk_next, 0, left_alt), press(vk_next, 0, left_alt), release(vk_next, 0, left_alt),
        release(vk_menu, u'\u00e9')},
       {0xE9}},
      {"Alt+5 on the keypad without Num Lock",
       {press(vk_menu, 0, left_alt), press(vk_clear, 0, left_alt), release(vk_clear, 0, left_alt),
        release(vk_menu, u'\u2663')},
       {0x2663}},
      {"Alt+233 without the leading 0", alt_keypad_code("233", u'\u00e9'), {0xE9}},
      {"Alt held and repeating between the digits",
       {press(vk_menu, 0, left_alt), press(vk_clear, 0, left_alt), press(vk_menu, 0, left_alt),
        press(vk_menu, 0, left_alt), release(vk_clear, 0, left_alt), release(vk_menu, u'\u2663')},
       {0x2663}},
      {"Alt pressed and released alone", {press(vk_menu, 0, left_alt), release(vk_menu, 0)}, {}},
      // wine repeats the character of Alt+x on the release of Alt; Windows gives none there.
      {"Alt+x, then the release of Alt carrying x, as wine sends it",
       {press(vk_menu, 0, left_alt), press(vk_of('X'), u'x', left_alt),
        release(vk_of('X'), u'x', left_alt), release(vk_menu, u'x')},
       {0, 45}},
      {"the release of Alt carrying a character, without a press before it",
       {release(vk_menu, u'x')},
       {}},
      {"keypad digits with Alt, then Alt+x: the release after the key is no key",
       {press(vk_menu, 0, left_alt), press(vk_numpad0 + 1, 0, left_alt | numlock_on),
        press(vk_of('X'), u'x', left_alt), release(vk_menu, u'x')},
       {0, 45}},
      // The release of Alt ends the code, whether or not it composed a character (Alt+0 types
      // nothing): the next press of Alt begins afresh.
      {"keypad 0 with Alt, whose release carries nothing, then Alt+x, released carrying x",
       {press(vk_menu, 0, left_alt | numlock_on), press(vk_numpad0, 0, left_alt | numlock_on),
        release(vk_numpad0, 0, left_alt | numlock_on), release(vk_menu, 0, numlock_on),
        press(vk_menu, 0, left_alt | numlock_on), press(vk_of('X'), u'x', left_alt | numlock_on),
        release(vk_menu, u'x', numlock_on)},
       {0, 45}},
      {"a digit with a character while Alt is held",
       {press(vk_numpad0 + 1, u'1', left_alt | numlock_on)},
       {}},
  });
}

// The console writes a pasted character, one UTF-16 unit at a time, as the press of left Alt and
// its release carrying the unit; the keypad digits of its code come between them only when the
// unit is one byte of the output code page (Windows Terminal's EventSynthesis.cpp, which the
// console's paste uses).
std::vector<ConsoleRecord> pasted(std::u16string_view units) {
  std::vector<ConsoleRecord> records;
  // The loop goes by UTF-16 units, not characters, so an emoji becomes two presses and two
  // releases of Alt, each release carrying one half.
  for (const char16_t unit : units) {
    records.push_back(press(vk_menu, 0, left_alt));
    records.push_back(release(vk_menu, unit));
  }
  return records;
}

// A paste has no digits, so a press of Alt and a release with a character must be enough. For an
// emoji the first release gives no key, and its high half has to survive the next press of Alt:
// 0x10000 + 0x3D * 0x400 + 0x200 is 0x1F600, or 128512. With one press and two releases, the low
// half is accepted although no press comes directly before it.
TEST(ConsoleKeyDecoderTest, APastedCharacterIsReadFromTheReleaseOfAlt) {
  expect_keys({
      {"the euro sign, no byte of code page 65001", pasted(u"\u20ac"), {8364}},
      {"e acute, no byte of code page 65001", pasted(u"\u00e9"), {233}},
      {"an emoji, its surrogate pair in two releases", pasted(u"\U0001F600"), {128512}},
      {"an emoji's pair in two releases after one press",
       {press(vk_menu, 0, left_alt), release(vk_menu, u'\xd83d'), release(vk_menu, u'\xde00')},
       {128512}},
      {"three characters pasted", pasted(u"a\u20acb"), {97, 8364, 98}},
      {"a character pasted after Alt+x",
       [] {
         std::vector<ConsoleRecord> records{
             press(vk_menu, 0, left_alt), press(vk_of('X'), u'x', left_alt),
             release(vk_of('X'), u'x', left_alt), release(vk_menu, u'x')};
         // Held in a variable because insert() needs both iterators from one vector; two calls of
         // pasted() would give iterators into two different ones. Its first record is a new press
         // of Alt, which ends the effect of the Alt+x before it, so the euro sign is read.
         const std::vector<ConsoleRecord> euro = pasted(u"\u20ac");
         records.insert(records.end(), euro.begin(), euro.end());
         return records;
       }(),
       {0, 45, 8364}},
      {"the low half of a pair alone", pasted(u"\xde00"), {}},
  });
}

// The edge rows pin down the arithmetic: d800 with dc00 adds nothing to 0x10000, and dbff with
// dfff adds 0x3FF * 0x400 + 0x3FF, which makes 0x10FFFF. A release that repeats a half must not be
// taken for the other half. With Alt held the character is returned bare, as it has no Alt code.
TEST(ConsoleKeyDecoderTest, SurrogatePairsAreCombinedIntoOneCodePoint) {
  expect_keys({
      {"a pair in two presses", {press(0, u'\xd83d'), press(0, u'\xde00')}, {0x1F600}},
      {"a pair with releases between its halves",
       {press(0xE7, u'\xd83d'), release(0xE7, u'\xd83d'), press(0xE7, u'\xde00'),
        release(0xE7, u'\xde00')},
       {0x1F600}},
      {"the last code point", {press(0, u'\xdbff'), press(0, u'\xdfff')}, {0x10FFFF}},
      {"the first code point past the plane",
       {press(0, u'\xd800'), press(0, u'\xdc00')},
       {0x10000}},
      {"a pair with Alt held gives the character",
       {press(0, u'\xd83d', left_alt), press(0, u'\xde00', left_alt)},
       {0x1F600}},
  });
}

// A stray half costs nothing but itself: the key after it is still read. A second high half
// replaces the first, so d83d, d83d, de01 is 0x1F601, and a key read in between discards the half,
// so that the low half after it has no partner.
TEST(ConsoleKeyDecoderTest, HalvesOfAPairThatComeAloneAreDropped) {
  expect_keys({
      {"a lone low half", {press(0, u'\xde00'), press(vk_of('Q'), u'q')}, {113}},
      {"a high half before a character", {press(0, u'\xd83d'), press(vk_of('Q'), u'q')}, {113}},
      {"a high half before a key without a character",
       {press(0, u'\xd83d'), press(vk_up, 0, enhanced)},
       {0, 72}},
      {"a high half before another pair",
       {press(0, u'\xd83d'), press(0, u'\xd83d'), press(0, u'\xde01')},
       {0x1F601}},
      {"a high half, then a character, then a low half",
       {press(0, u'\xd83d'), press(vk_of('Q'), u'q'), press(0, u'\xde00')},
       {113}},
  });
}

// Every row expects an empty list. The releases would otherwise give each key twice, and they stay
// silent even when they carry a character; the release of Alt after an Alt code or a paste, tested
// above, is the exception. The other key presses have character 0 and a virtual-key code without a
// PC code, so they must not come out as NUL.
TEST(ConsoleKeyDecoderTest, ReleasesModifiersAloneAndOtherEventsAreNoKeys) {
  expect_keys({
      {"the release of q", {release(vk_of('Q'), u'q')}, {}},
      {"the release of Up", {release(vk_up, 0, enhanced)}, {}},
      {"the release of Escape", {release(vk_escape, u'\x1b')}, {}},
      {"Shift alone", {press(vk_shift, 0, shift_held)}, {}},
      {"Ctrl alone", {press(vk_control, 0, left_ctrl)}, {}},
      {"right Ctrl alone", {press(vk_control, 0, right_ctrl_pressed | enhanced)}, {}},
      {"Alt alone", {press(vk_menu, 0, left_alt)}, {}},
      {"Caps Lock", {press(vk_capital, 0, capslock_on)}, {}},
      {"Num Lock", {press(vk_numlock, 0, numlock_on | enhanced)}, {}},
      {"Scroll Lock", {press(vk_scroll, 0, scrolllock_on)}, {}},
      {"the Windows key", {press(0x5B, 0, enhanced)}, {}},
      {"the menu key", {press(0x5D, 0, enhanced)}, {}},
      {"Pause", {press(0x13, 0)}, {}},
      {"a dead key, whose accent waits for the next key", {press(0xDD, 0)}, {}},
      {"a mouse event", {event(mouse_event)}, {}},
      {"a window buffer size event", {event(window_buffer_size_event)}, {}},
      {"a menu event", {event(menu_event)}, {}},
      {"a focus event", {event(focus_event)}, {}},
      {"an event of a kind not known", {event(0x0020)}, {}},
  });
}

// A record that yields no key must leave the pending half alone: Shift pressed, a focus event or a
// release between d83d and de00 still gives 0x1F600. This is the counterpart of the dropped halves
// above, where a key that is read, such as Up, clears it.
TEST(ConsoleKeyDecoderTest, TheKeyAfterRecordsThatAreNoKeysIsRead) {
  expect_keys({
      {"a key after focus, mouse, Shift and a release",
       {event(focus_event), event(mouse_event), press(vk_shift, 0, shift_held),
        release(vk_shift, 0), release(vk_of('A'), u'a'), press(vk_of('Q'), u'q')},
       {113}},
      {"Shift then Q, as a console sends it",
       {press(vk_shift, 0, shift_held), press(vk_of('Q'), u'Q', shift_held),
        release(vk_of('Q'), u'Q', shift_held), release(vk_shift, 0)},
       {81}},
      {"a modifier key pressed between the halves of a pair",
       {press(0, u'\xd83d'), press(vk_shift, 0, shift_held), press(0, u'\xde00')},
       {0x1F600}},
      {"a high half kept across a focus event and a release",
       {press(0, u'\xd83d'), event(focus_event), release(0, u'\xd83d'), press(0, u'\xde00')},
       {0x1F600}},
      {"two keys in a row", {press(vk_up, 0, enhanced), press(vk_of('Q'), u'q')}, {0, 72, 113}},
  });
}

}  // namespace
}  // namespace demo
