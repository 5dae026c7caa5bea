// The signal watch in this process, on a pseudo-terminal that is not the controlling terminal:
// which signals it takes over, that it gives them back, and what SIGCONT does to the mode.

#include "demo/terminal_signals.hpp"

#include <termios.h>
#include <unistd.h>

#if __has_include(<pty.h>)
#include <pty.h>
#elif __has_include(<util.h>)
#include <util.h>
#else
#include <libutil.h>
#endif

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstring>

namespace {

using Handler = void (*)(int);

extern "C" void handled_by_the_program(int /*signal_number*/) {
}

Handler handler_of(int signal_number) {
  struct sigaction current {};
  ::sigaction(signal_number, nullptr, &current);
  return current.sa_handler;
}

void set_handler(int signal_number, Handler handler) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
}

class TerminalSignalsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    ::tcgetattr(slave_, &cooked_);
    raw_ = cooked_;
    cfmakeraw(&raw_);
  }

  void TearDown() override {
    ::close(master_);
    ::close(slave_);
  }

  [[nodiscard]] bool in_raw_mode() const {
    termios current{};
    ::tcgetattr(slave_, &current);
    return (current.c_lflag & ICANON) == 0;
  }

  void switch_to_cooked_mode() const { ::tcsetattr(slave_, TCSANOW, &cooked_); }

  // A watch over the terminal as it goes from cooked to raw mode.
  [[nodiscard]] demo::TerminalSignals watch() const { return {slave_, cooked_, raw_}; }

 private:
  int master_ = -1;
  int slave_ = -1;
  termios cooked_{};
  termios raw_{};
};

TEST_F(TerminalSignalsTest, TakesOnlyDefaultSignalsAndGivesEveryOneBack) {
  struct Before {
    int signal_number;
    Handler handler;
    bool taken;
  };
  const std::array cases = {
      Before{SIGTERM, SIG_DFL, true},
      Before{SIGHUP, SIG_IGN, false},  // as under nohup
      Before{SIGINT, SIG_IGN, false},  // as for a background command of a shell without job control
      Before{SIGQUIT, handled_by_the_program, false},
      Before{SIGTSTP, SIG_DFL, true},
      Before{SIGCONT, SIG_IGN, true},  // ignored or not, SIGCONT continues the process
  };
  for (const Before& before : cases) {
    set_handler(before.signal_number, before.handler);
  }
  {
    const demo::TerminalSignals watching = watch();
    for (const Before& before : cases) {
      SCOPED_TRACE(::strsignal(before.signal_number));
      EXPECT_EQ(handler_of(before.signal_number) != before.handler, before.taken);
    }
  }
  for (const Before& before : cases) {
    SCOPED_TRACE(::strsignal(before.signal_number));
    EXPECT_EQ(handler_of(before.signal_number), before.handler);
    set_handler(before.signal_number, SIG_DFL);
  }
}

TEST_F(TerminalSignalsTest, AContinueSwitchesRawModeOnAgainUntilTheModeIsLeft) {
  demo::TerminalSignals watching = watch();
  switch_to_cooked_mode();
  ASSERT_EQ(std::raise(SIGCONT), 0);
  EXPECT_TRUE(in_raw_mode());

  watching.leave_raw_mode();
  switch_to_cooked_mode();
  ASSERT_EQ(std::raise(SIGCONT), 0);
  EXPECT_FALSE(in_raw_mode());
}

}  // namespace
