// number-demo-keys, the key viewer, on a pseudo-terminal that is its controlling terminal: a line
// for each key, with the codes read_key returns, the key's name and the bytes the terminal sent,
// until Escape is pressed twice.

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "demo/tests/pty_harness.hpp"

namespace demo_test {
namespace {

constexpr std::string_view heading =
    "Press keys to see how they read; Escape twice ends.\r\n"
    "codes    key                     sent as\r\n";

// What the terminal shows from now until it shows `expected` at its end, or the patience is over.
std::string screen_until(const Demo& viewer, std::string_view expected) {
  std::string shown;
  const auto deadline = Clock::now() + patience;
  while (!shown.ends_with(expected) && Clock::now() < deadline) {
    shown += viewer.screen();
  }
  return shown;
}

TEST(KeyViewerTest, ShowsEachKeysCodesNameAndBytesUntilEscapeIsPressedTwice) {
  struct Shown {
    std::string_view bytes;  // what the terminal sends for the key
    std::string_view line;   // the codes are the PC BIOS's
  };
  const std::vector<Shown> keys = {
      {"\x1b[A", "0 72     Up                      1b 5b 41\r\n"},
      {"q", "113      q                       71\r\n"},
      {"Q", "81       Shift+q                 51\r\n"},
      {"\x1b[1;5A", "0 141    Ctrl+Up                 1b 5b 31 3b 35 41\r\n"},
      // A name as wide as its column, kept apart from the bytes.
      {"\x1b[6;8~", "0 161    Alt+Ctrl+Shift+Page Down 1b 5b 36 3b 38 7e\r\n"},
      {"\x1b!", "0 120    Alt+Shift+1             1b 21\r\n"},
      {"\x1b[49;5u", "none     Ctrl+1                  1b 5b 34 39 3b 35 75\r\n"},  // no PC code
      {"\xc3\xa9", "233      U+00E9 \xc3\xa9                c3 a9\r\n"},
      {"\t", "9        Tab                     09\r\n"},  // a byte below 0x10 in two digits
      {"\x1b", "27       Escape                  1b\r\n"},
      {"\x1b", "27       Escape                  1b\r\n"},
  };
  Demo viewer({.program = NUMBER_DEMO_KEYS_PATH});
  ASSERT_TRUE(viewer.wait_until_reading());
  EXPECT_EQ(screen_until(viewer, heading), heading);
  for (const Shown& key : keys) {
    SCOPED_TRACE(testing::PrintToString(std::string(key.bytes)));
    ASSERT_TRUE(viewer.wait_until_reading());
    viewer.type(key.bytes);
    EXPECT_EQ(screen_until(viewer, key.line), key.line);
  }
  EXPECT_EQ(viewer.exit_status(), 0);
  EXPECT_TRUE(same_mode(viewer.mode(), viewer.mode_before()));
  EXPECT_EQ(viewer.left_in_terminal(), "");
}

TEST(KeyViewerTest, KeysThatCameInOneWriteAreEachShownWithTheirOwnBytes) {
  // A byte that begins no UTF-8 sequence, then q; a paste of two lines; Up twice.
  Demo viewer({.program = NUMBER_DEMO_KEYS_PATH});
  ASSERT_TRUE(viewer.wait_until_reading());
  EXPECT_EQ(screen_until(viewer, heading), heading);
  viewer.type("\xc3q");
  const std::string lines =
      "195      U+00C3 \xc3\x83                c3\r\n"
      "113      q                       71\r\n";
  EXPECT_EQ(screen_until(viewer, lines), lines);
  viewer.type("ab\rc\x1b[A\x1b[A");
  const std::string more =
      "97       a                       61\r\n"
      "98       b                       62\r\n"
      "13       Enter                   0d\r\n"
      "99       c                       63\r\n"
      "0 72     Up                      1b 5b 41\r\n"
      "0 72     Up                      1b 5b 41\r\n";
  EXPECT_EQ(screen_until(viewer, more), more);
  viewer.type("\x1b\x1b");
  EXPECT_EQ(viewer.exit_status(), 0);
}

TEST(KeyViewerTest, AKeyAndCtrlCTypedAMillisecondApartAreBothShownAndNothingIsEchoed) {
  // As a key and Ctrl+C typed at auto-repeat speed, 20 times: the terminal stays raw between
  // the lines, so that Ctrl+C is a key, not the terminal's interrupt, and nothing is echoed.
  // The mode is looked at all the while, as fast as the system answers: a viewer that put the
  // previous mode back between keys would show it for a moment at each.
  Demo viewer({.program = NUMBER_DEMO_KEYS_PATH});
  ASSERT_TRUE(viewer.wait_until_reading());
  std::atomic<bool> typing = true;
  std::atomic<bool> left_raw_mode = false;
  std::thread looking([&] {
    while (typing) {
      if ((viewer.mode().c_lflag & (ICANON | ECHO | ISIG)) != 0) {
        left_raw_mode = true;
      }
    }
  });
  std::string expected(heading);
  for (int time = 0; time < 20; ++time) {
    viewer.type("a");
    std::this_thread::sleep_for(1ms);
    viewer.type("\x03");
    std::this_thread::sleep_for(1ms);
    expected += "97       a                       61\r\n";
    expected += "3        Ctrl+c                  03\r\n";
  }
  EXPECT_EQ(screen_until(viewer, expected), expected);
  typing = false;
  looking.join();
  EXPECT_FALSE(left_raw_mode) << "the terminal left raw mode between keys";
  ASSERT_TRUE(viewer.wait_until_reading()) << "the viewer ended";
  viewer.type("\x1b");
  EXPECT_EQ(screen_until(viewer, "1b\r\n"), "27       Escape                  1b\r\n");
  viewer.type("\x1b");
  EXPECT_EQ(viewer.exit_status(), 0);
  EXPECT_TRUE(same_mode(viewer.mode(), viewer.mode_before()));
}

// Escape with Shift or Ctrl is a key of its own, which the PC reads as 27 too: only the plain key,
// twice in a row, ends the viewer.
TEST(KeyViewerTest, OnlyTwoPlainEscapesInARowEndIt) {
  struct Shown {
    std::string_view bytes;
    std::string_view line;
  };
  const Shown escape = {"\x1b", "27       Escape                  1b\r\n"};
  const Shown q = {"q", "113      q                       71\r\n"};
  // kitty's key report, and xterm's with modifyOtherKeys.
  const Shown shift_escape = {"\x1b[27;2u",
                              "27       Shift+Escape            1b 5b 32 37 3b 32 75\r\n"};
  const Shown ctrl_escape = {"\x1b[27;5;27~",
                             "27       Ctrl+Escape             1b 5b 32 37 3b 35 3b 32 37 7e\r\n"};
  const std::vector<std::vector<Shown>> cases = {
      {escape, q, escape},
      {shift_escape, escape},
      {escape, shift_escape},
      {ctrl_escape, escape},
  };
  for (const std::vector<Shown>& keys : cases) {
    std::string lines;
    for (const Shown& key : keys) {
      lines += key.line;
    }
    SCOPED_TRACE(lines);
    Demo viewer({.program = NUMBER_DEMO_KEYS_PATH});
    ASSERT_TRUE(viewer.wait_until_reading());
    for (const Shown& key : keys) {
      viewer.type(key.bytes);
      std::this_thread::sleep_for(100ms);  // past the wait that tells Escape from a sequence
    }
    EXPECT_EQ(screen_until(viewer, lines), std::string(heading) + lines);
    ASSERT_TRUE(viewer.wait_until_reading()) << "the viewer ended";
    viewer.type("\x1b");
    std::this_thread::sleep_for(100ms);
    viewer.type("\x1b");
    EXPECT_EQ(viewer.exit_status(), 0);
  }
}

TEST(KeyViewerTest, ASignalThatEndsTheViewerGivesTheModeBackFirst) {
  for (const int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(::strsignal(signal_number));
    Demo viewer({.program = NUMBER_DEMO_KEYS_PATH});
    ASSERT_TRUE(viewer.wait_until_reading());
    viewer.type("q");
    EXPECT_TRUE(screen_until(viewer, "71\r\n").ends_with("71\r\n"));
    viewer.send(signal_number);
    EXPECT_EQ(viewer.ending_signal(), signal_number);
    EXPECT_TRUE(same_mode(viewer.mode(), viewer.mode_before()));
  }
}

TEST(KeyViewerTest, TwoEscapesTypedFasterThanTheWaitAreAltEscapeAndEndItToo) {
  Demo viewer({.program = NUMBER_DEMO_KEYS_PATH});
  ASSERT_TRUE(viewer.wait_until_reading());
  viewer.type("\x1b\x1b");
  EXPECT_EQ(viewer.exit_status(), 0);
  const std::string line = "0 1      Alt+Escape              1b 1b\r\n";
  EXPECT_TRUE(viewer.screen().ends_with(line));
}

TEST(KeyViewerTest, ASecondRawKeysWhileOneHoldsTheTerminalIsNotRawAndLeavesTheFirstHoldingIt) {
  // One terminal at a time, as one signal watch knows one: the second is refused, and its end
  // neither puts the mode back nor lets go of the first's terminal. Once the first is gone, the
  // terminal can be held again.
  Demo driver({.program = RAW_KEYS_TWICE_PATH});
  ASSERT_TRUE(driver.wait_until_reading());
  EXPECT_EQ(screen_until(driver, "\r\n"), "1 0\r\n");
  const termios held = driver.mode();
  EXPECT_EQ(held.c_lflag & (ICANON | ECHO | ISIG), 0U) << "the first RawKeys is raw no more";
  driver.type("q");
  EXPECT_EQ(screen_until(driver, "1\r\n"), "113\r\n1\r\n");
  EXPECT_EQ(driver.exit_status(), 0);
  EXPECT_TRUE(same_mode(driver.mode(), driver.mode_before()));
}

TEST(KeyViewerTest, WithoutATerminalEndsWithMinusOne) {
  Demo viewer({.program = NUMBER_DEMO_KEYS_PATH, .controlling_terminal = false});
  EXPECT_EQ(viewer.exit_status(), 255);
}

#if defined(TERMINAL_FAULT_SHIM)
TEST(KeyViewerTest, AReadThatFailsPutsTheModeBackAndSaysSoOnStandardError) {
  // As a terminal that has gone does: an I/O error, or end of file, while the viewer is raw.
  for (const std::string_view fault : {"eio", "eof"}) {
    SCOPED_TRACE(fault);
    Demo viewer({.program = NUMBER_DEMO_KEYS_PATH, .read_fault = std::string(fault)});
    ASSERT_TRUE(viewer.wait_until_reading());
    viewer.type("q");
    EXPECT_EQ(viewer.exit_status(), 255);
    EXPECT_TRUE(same_mode(viewer.mode(), viewer.mode_before()));
    // Standard error is the terminal: after the heading, one line naming the program.
    const std::string shown = viewer.screen();
    ASSERT_TRUE(shown.starts_with(heading)) << shown;
    const std::string_view rest = std::string_view(shown).substr(heading.size());
    EXPECT_TRUE(rest.starts_with("number-demo-keys: ") && rest.ends_with("\r\n") &&
                rest.find('\n') == rest.size() - 1)
        << rest;
  }
}
#endif

}  // namespace
}  // namespace demo_test
