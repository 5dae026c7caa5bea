// End-to-end tests of the built program on a pseudo-terminal that is its controlling terminal,
// with the keys written to the terminal's master side as a user's keyboard would send them.

#include <gtest/gtest.h>

#include "demo/tests/pty_harness.hpp"

namespace {

using namespace demo_test;
using namespace std::chrono_literals;

TEST(NumberDemoTest, WritesTheFiveLinesToTheTerminalBeforeItWaits) {
  Demo demo;
  ASSERT_TRUE(demo.wait_until_reading());
  EXPECT_EQ(demo.screen(), five_lines_on_terminal);
  demo.type("q");
  EXPECT_EQ(demo.exit_status(), 113);
  EXPECT_EQ(demo.screen(), "") << "the key was echoed";
}

TEST(NumberDemoTest, WritesExactlyTheFiveLinesToARedirectedOutput) {
  Demo demo({.output = Output::file});
  ASSERT_TRUE(demo.wait_until_reading());
  EXPECT_EQ(demo.output_file(), five_lines);
  demo.type("Q");
  EXPECT_EQ(demo.exit_status(), 81);
  EXPECT_EQ(demo.screen(), "");
}

TEST(NumberDemoTest, WritesEachLineOutAsItEnds) {
  Demo demo({.output = Output::writes});
  ASSERT_TRUE(demo.wait_until_reading());
  // One write a line, whatever standard output is: not one buffer of all five at the end.
  EXPECT_EQ(demo.output_writes(),
            (std::vector<std::string>{"2.34\n", "3.21\n", "5.55\n", "-2.34\n", "10.012\n"}));
  demo.type("q");
  EXPECT_EQ(demo.exit_status(), 113);
}

TEST(NumberDemoTest, IgnoresItsArgumentsAndEnvironment) {
  Demo demo({.output = Output::file, .with_arguments_and_locale = true});
  ASSERT_TRUE(demo.wait_until_reading());
  EXPECT_EQ(demo.output_file(), five_lines);  // '.' as the decimal separator, not ','
  demo.type("q");
  EXPECT_EQ(demo.exit_status(), 113);
}

TEST(NumberDemoTest, ExitsWithTheCodeOfTheKeyAndLeavesNoByteBehind) {
  struct KeyCase {
    std::string_view what;
    std::vector<std::string_view> pieces;  // written one after another, 5 ms apart
    int status;
  };
  const std::vector<KeyCase> cases = {
      {"q", {"q"}, 113},
      {"Shift+Q", {"Q"}, 81},
      {"Ctrl+C", {"\x03"}, 3},
      {"Ctrl+\\", {"\x1c"}, 28},
      {"Ctrl+Z", {"\x1a"}, 26},
      {"Ctrl+S", {"\x13"}, 19},
      {"Ctrl+Q", {"\x11"}, 17},
      {"Ctrl+V", {"\x16"}, 22},
      {"Enter", {"\r"}, 13},
      {"e acute", {"\xc3\xa9"}, 233},
      {"euro sign, U+20AC, keeps its low 8 bits", {"\xe2\x82\xac"}, 0xAC},
      {"Escape alone", {"\x1b"}, 27},
      {"Up", {"\x1b[A"}, 0},
      {"Up in application mode", {"\x1bOA"}, 0},
      {"Ctrl+F5", {"\x1b[15;5~"}, 0},
      {"Up in three reads", {"\x1b", "[", "A"}, 0},
      {"a paste bracket is skipped, then q", {"\x1b[200~", "q"}, 113},
      {"Shift alone (kitty) is skipped, then q", {"\x1b[57441;2u", "q"}, 113},
      {"Alt+x", {"\x1bx"}, 0},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    Demo demo;
    ASSERT_TRUE(demo.wait_until_reading());
    for (const std::string_view piece : c.pieces) {
      demo.type(piece);
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(demo.exit_status(), c.status);
    EXPECT_EQ(demo.left_in_terminal(), "");
  }
}

TEST(NumberDemoTest, OnlyTheBracketsOfAPasteAreSkippedAndItsFirstCharacterIsTheKey) {
  Demo demo;
  ASSERT_TRUE(demo.wait_until_reading());
  demo.type("\x1b[200~hello\x1b[201~");
  EXPECT_EQ(demo.exit_status(), 'h');
  EXPECT_EQ(demo.left_in_terminal(), "ello\x1b[201~");
}

TEST(NumberDemoTest, ALoneC1IntroducerIsDroppedAndAnyOtherC1ByteIsItsLatin1Value) {
  {
    Demo demo;
    ASSERT_TRUE(demo.wait_until_reading());
    demo.type("\x9b");                   // the 8-bit CSI
    std::this_thread::sleep_for(300ms);  // far past the wait for the rest of a key
    demo.type("q");
    EXPECT_EQ(demo.exit_status(), 113);
  }
  {
    Demo demo;
    ASSERT_TRUE(demo.wait_until_reading());
    demo.type("\x85");  // NEL, which introduces nothing
    EXPECT_EQ(demo.exit_status(), 0x85);
  }
}

TEST(NumberDemoTest, ASequenceCutShortByTheWaitIsDroppedNotReadAsEscape) {
  Demo demo;
  ASSERT_TRUE(demo.wait_until_reading());
  demo.type("\x1b[1;");
  std::this_thread::sleep_for(300ms);  // far past the wait for the rest of a key
  demo.type("q");
  EXPECT_EQ(demo.exit_status(), 113);
  EXPECT_EQ(demo.left_in_terminal(), "");
}

TEST(NumberDemoTest, ALoneEscapeBracketIsAltBracketOnceTheWaitIsOver) {
  Demo demo({.program = READ_KEY_TWICE_PATH, .output = Output::file});
  ASSERT_TRUE(demo.wait_until_reading());
  demo.type("\x1b[");
  EXPECT_EQ(demo.exit_status(), 0);
  EXPECT_EQ(demo.output_file(), "0\n26\n");
}

TEST(NumberDemoTest, KeysTypedAfterTheKeyStayForTheShell) {
  Demo demo;
  ASSERT_TRUE(demo.wait_until_reading());
  demo.type("\x1b[Bls\r");
  EXPECT_EQ(demo.exit_status(), 0);
  EXPECT_EQ(demo.left_in_terminal(), "ls\r");
}

TEST(NumberDemoTest, AKeyTypedBeforeTheReadIsNotDiscarded) {
  Demo demo({.typed_ahead = "q"});
  EXPECT_EQ(demo.exit_status(), 113);
}

TEST(NumberDemoTest, WaitsInRawModeWithoutEchoAndRestoresTheModeAfter) {
  Demo demo;
  ASSERT_TRUE(demo.wait_until_reading());
  const termios before = demo.mode_before();
  const termios waiting = demo.mode();
  EXPECT_EQ(waiting.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0U);
  EXPECT_EQ(waiting.c_iflag & (ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT), 0U);
  EXPECT_EQ(waiting.c_cc[VMIN], 1);
  EXPECT_EQ(waiting.c_cc[VTIME], 0);
  // Output processing and the line settings are left alone.
  EXPECT_EQ(waiting.c_oflag, before.c_oflag);
  EXPECT_EQ(waiting.c_cflag, before.c_cflag);
  EXPECT_EQ(waiting.c_cc[VINTR], before.c_cc[VINTR]);

  demo.type("q");
  EXPECT_EQ(demo.exit_status(), 113);
  EXPECT_TRUE(same_mode(demo.mode(), before));
  EXPECT_EQ(demo.mode().c_cc[VMIN], 7);  // the distinctive values set before the run
  EXPECT_EQ(demo.mode().c_cc[VTIME], 3);
}

TEST(NumberDemoTest, InputFlagsAUserSetAreOffDuringTheWaitAndComeBackExactlyAfter) {
  struct FlagCase {
    std::string_view what;
    tcflag_t flags;        // set in the mode before the read
    std::string_view key;  // what they would change, were they left on during the wait
    int status;
    std::string_view left{};
  };
  const std::vector<FlagCase> cases = {
    {"ISTRIP: e acute keeps its eighth bits (stripped, it would read as 'C')", ISTRIP, "\xc3\xa9",
     233},
    {"INLCR: Ctrl+J stays 10 (mapped, it would read as 13)", INLCR, "\n", 10},
    {"IGNCR: Enter is read, not dropped", IGNCR, "\rq", 13, "q"},
    {"PARMRK: a byte 0xFF arrives once, not doubled", PARMRK, "\xff", 255},
#if defined(IUCLC)
    // Linux maps case only with IEXTEN on, which raw mode turns off: only the mode shows it.
    {"IUCLC", IUCLC, "Q", 81},
#endif
    {"all of them at once", ISTRIP | INLCR | IGNCR | PARMRK, "\xc3\xa9", 233},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.what);
    Demo demo({.input_flags = c.flags});
    ASSERT_EQ(demo.mode_before().c_iflag & c.flags, c.flags);
    ASSERT_TRUE(demo.wait_until_reading());
    EXPECT_EQ(demo.mode().c_iflag & c.flags, 0U);
    demo.type(c.key);
    EXPECT_EQ(demo.exit_status(), c.status);
    EXPECT_TRUE(same_mode(demo.mode(), demo.mode_before()));
    EXPECT_EQ(demo.left_in_terminal(), c.left);
  }
}

TEST(NumberDemoTest, WaitsInTheKernelWithoutUsingTheProcessor) {
  Demo demo;
  ASSERT_TRUE(demo.wait_until_reading());
  std::this_thread::sleep_for(500ms);
  demo.type("q");
  EXPECT_EQ(demo.exit_status(), 113);
  EXPECT_LT(demo.processor_time(), 100ms) << "a polling loop would use the whole wait";
}

#if defined(TERMINAL_FAULT_SHIM)
TEST(NumberDemoTest, AModeThatCannotBeReadIsAFailure) {
  Demo demo({.unreadable_mode = true});
  EXPECT_EQ(demo.exit_status(), 255);  // at once, without waiting for a key
  EXPECT_TRUE(same_mode(demo.mode(), demo.mode_before()));
}

TEST(NumberDemoTest, ARawModeTheTerminalTookOnlyInPartIsAFailure) {
  Demo demo({.partial_mode_change = 1});  // echo and line editing stay on
  EXPECT_EQ(demo.exit_status(), 255);     // at once, without waiting for a key
  EXPECT_TRUE(same_mode(demo.mode(), demo.mode_before()));
}

TEST(NumberDemoTest, ARestoreTheTerminalTookOnlyInPartIsAFailure) {
  Demo demo({.partial_mode_change = 2});  // the restore leaves line editing off
  ASSERT_TRUE(demo.wait_until_reading());
  demo.type("q");
  EXPECT_EQ(demo.exit_status(), 255);
}
TEST(NumberDemoTest, AReadThatFailsInRawModePutsTheModeBackAndEndsWithMinusOne) {
  // As a terminal that has gone does: an I/O error, or end of file, after raw mode was set.
  for (const std::string_view fault : {"eio", "eof"}) {
    SCOPED_TRACE(fault);
    Demo demo({.read_fault = std::string(fault)});
    ASSERT_TRUE(demo.wait_until_reading());
    demo.type("q");
    EXPECT_EQ(demo.exit_status(), 255);
    EXPECT_TRUE(same_mode(demo.mode(), demo.mode_before()));
  }
}
#endif

// ---------------------------------------------------------------------------------------------
// read_key() called twice, by a driver that prints each code on a line of its own

#if defined(TERMINAL_FAULT_SHIM)
constexpr int untouchable_after_first_call = 1;  // once the first call has closed it
#else
constexpr int untouchable_after_first_call = 0;  // no shim: not checked
#endif

// Both codes of a key, as a program that calls read_key() twice gets them: a character, or 0 and
// then the PC scan code, which the second call returns without waiting. Where `untouched` is
// set and the fault shim is built, a second call that opened the terminal, read its mode or read
// from it once the first call had closed it would end the driver with 99.
TEST(NumberDemoTest, ReadKeyTwiceGivesBothCodesOfEachEncoding) {
  struct KeyCase {
    std::string_view what;
    std::string_view bytes;
    std::string_view codes;  // what the driver prints, a line per call
    cc_t erase = 0x7F;
    bool untouched = false;
  };
  const std::vector<KeyCase> cases = {
      {"q", "q", "113\n"},
      {"Up", "\x1b[A", "0\n72\n", 0x7F, true},
      {"Up, application cursor mode", "\x1bOA", "0\n72\n", 0x7F, true},
      {"F1", "\x1bOP", "0\n59\n", 0x7F, true},
      {"Home as ESC [ H", "\x1b[H", "0\n71\n", 0x7F, true},
      {"Delete", "\x1b[3~", "0\n83\n", 0x7F, true},
      {"F12", "\x1b[24~", "0\n134\n", 0x7F, true},
      {"Ctrl+Up", "\x1b[1;5A", "0\n141\n", 0x7F, true},
      {"Shift+Tab", "\x1b[Z", "0\n15\n", 0x7F, true},
      {"Ctrl+F5", "\x1b[15;5~", "0\n98\n"},
      {"Alt+Up, rxvt", "\x1b\x1b[A", "0\n152\n"},
      {"Alt+Up with every modifier bit kitty has", "\x1b[1;256A", "0\n152\n"},
      {"Alt+Ctrl+A, legacy", "\x1b\x01", "0\n30\n"},
      {"Alt+Ctrl+A, kitty", "\x1b[97;7u", "0\n30\n"},
      {"Alt+Ctrl+A, xterm", "\x1b[27;7;97~", "0\n30\n"},
      {"Alt+Shift+1", "\x1b!", "0\n120\n"},
      {"Backspace, DEL being erase", "\x7f", "8\n"},
      {"Alt+Backspace", "\x1b\x7f", "0\n14\n"},
      {"Backspace, ^H being erase", "\b", "8\n", '\b'},
      {"DEL, ^H being erase, is Ctrl+Backspace", "\x7f", "127\n", '\b'},
      {"st's Insert", "\x1b[4h", "0\n82\n"},
      {"st's Delete", "\x1b[P", "0\n83\n"},
      {"st's Ctrl+Delete, ESC [ M alone", "\x1b[M", "0\n147\n"},
      {"st's Ctrl+End", "\x1b[J", "0\n117\n"},
      {"a colour reply, then q", "\x1b]11;rgb:ffff/ffff/ffff\x1b\\q", "113\n"},
      {"an X10 mouse report, then q", "\x1b[M !!q", "113\n"},
      {"Ctrl+1 as neovim's terminal sends it, no key; then q", "\x1b[49;5uq", "113\n"},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    Demo demo({.program = READ_KEY_TWICE_PATH,
               .output = Output::file,
               .untouchable_after_close = c.untouched ? untouchable_after_first_call : 0,
               .erase = c.erase});
    ASSERT_TRUE(demo.wait_until_reading());
    demo.type(c.bytes);
    EXPECT_EQ(demo.exit_status(), 0);
    EXPECT_EQ(demo.output_file(), c.codes);
    EXPECT_TRUE(same_mode(demo.mode(), demo.mode_before()));
    EXPECT_EQ(demo.left_in_terminal(), "");  // which changes the mode, to read what is left
  }
}

TEST(NumberDemoTest, AfterACharacterTheNextCallWaitsForTheNextKey) {
  Demo demo({.program = READ_KEY_TWICE_PATH, .arguments = {"--always"}});
  ASSERT_TRUE(demo.wait_until_reading());
  demo.type("q");
  EXPECT_EQ(demo.screen(), "113\r\n");
  ASSERT_TRUE(demo.wait_until_reading());  // the second call, waiting in raw mode
  demo.type("w");
  EXPECT_EQ(demo.exit_status(), 0);
  EXPECT_EQ(demo.screen(), "119\r\n");
}

#if defined(TERMINAL_FAULT_SHIM)
TEST(NumberDemoTest, ACallAfterAFailedRestoreHoldsNothingAndReadsTheNextKey) {
  // The first call's restore leaves line editing off: it returns -1, holds no scan code for
  // the second call, and keeps no byte that came with the key, so that the second call waits
  // for the next key typed.
  struct FailedCase {
    std::string_view what;
    std::string_view bytes;
  };
  for (const FailedCase& c : {FailedCase{"Up, whose scan code is not held", "\x1b[A"},
                              FailedCase{"a byte that begins no UTF-8 sequence, and q after it "
                                         "in the same write, which is not kept",
                                         "\xc3q"}}) {
    SCOPED_TRACE(c.what);
    Demo demo(
        {.program = READ_KEY_TWICE_PATH, .arguments = {"--always"}, .partial_mode_change = 2});
    ASSERT_TRUE(demo.wait_until_reading());
    demo.type(c.bytes);
    EXPECT_EQ(demo.screen(), "-1\r\n");
    demo.type("w");
    EXPECT_EQ(demo.exit_status(), 0);
    EXPECT_EQ(demo.screen(), "119\r\n");
  }
}

TEST(NumberDemoTest, AKeyLeftByTheLookAheadOfTheOneBeforeIsHandedOutWithoutTheTerminal) {
  // To tell where its key ends, a call reads the first byte of the next key too; the next call
  // hands that key out from it. Touching the terminal again would end the driver with 99.
  struct LookAheadCase {
    std::string_view what;
    std::string_view bytes;
    std::string calls;
    std::string_view codes;
  };
  const std::vector<LookAheadCase> cases = {
      {"a byte that begins no UTF-8 sequence, then q", "\xc3q", "2", "195\n113\n"},
      {"two Escapes, Alt+Escape, then q", "\x1b\x1bq", "3", "0\n1\n113\n"},
  };
  for (const LookAheadCase& c : cases) {
    SCOPED_TRACE(c.what);
    Demo demo({.program = READ_KEY_TWICE_PATH,
               .arguments = {"--always", c.calls},
               .output = Output::file,
               .untouchable_after_close = 1});
    ASSERT_TRUE(demo.wait_until_reading());
    demo.type(c.bytes);
    EXPECT_EQ(demo.exit_status(), 0);
    EXPECT_EQ(demo.output_file(), c.codes);
  }
}
#endif

TEST(NumberDemoTest, StandardInputFromAFileDoesNotSupplyTheKey) {
  Demo demo({.input_from_file = true});
  ASSERT_TRUE(demo.wait_until_reading());
  demo.type("q");
  EXPECT_EQ(demo.exit_status(), 113);  // not 'x' (120), the file's first byte
}

TEST(NumberDemoTest, WithoutAControllingTerminalPrintsTheLinesAndEndsAtOnceWithMinusOne) {
  Demo demo({.output = Output::file, .controlling_terminal = false});
  EXPECT_EQ(demo.exit_status(), 255);
  EXPECT_EQ(demo.output_file(), five_lines);
}

TEST(NumberDemoTest, AHangUpDuringTheWaitEndsItBySighupOrWithMinusOne) {
  for (const bool ignoring_hangup : {false, true}) {
    SCOPED_TRACE(ignoring_hangup ? "SIGHUP ignored" : "SIGHUP by default");
    Demo demo({.ignoring_hangup = ignoring_hangup});
    ASSERT_TRUE(demo.wait_until_reading());
    demo.hang_up();
    if (ignoring_hangup) {
      EXPECT_EQ(demo.exit_status(), 255);
    } else {
      EXPECT_EQ(demo.ending_signal(), SIGHUP);
    }
    EXPECT_LT(demo.processor_time(), 100ms) << "the closed terminal was polled in a loop";
  }
}

TEST(NumberDemoTest, AFailedOutputStillReachesTheKeyRead) {
  for (const Output output : {Output::full_device, Output::closed, Output::pipe_without_reader}) {
    SCOPED_TRACE(static_cast<int>(output));
    Demo demo({.output = output});
    ASSERT_TRUE(demo.wait_until_reading());
    demo.type("q");
    EXPECT_EQ(demo.exit_status(), 113);  // a broken pipe does not end the program by SIGPIPE
  }
}

}  // namespace
