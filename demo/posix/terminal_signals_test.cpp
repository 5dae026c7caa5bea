// The signal watch in this process, on a pseudo-terminal that is not the controlling terminal:
// that it leaves the process's own handling alone and gives every signal back as it was, and
// what SIGCONT does to the mode. Which signals end, stop or continue the program, and with what
// mode, is tested end to end, against the system's own list, in demo/tests/signals_test.cpp.

#include "demo/posix/terminal_signals.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "demo/tests/openpty.hpp"

namespace {

using Handler = void (*)(int);

extern "C" void handled_by_the_program(int /*signal_number*/) {
}

volatile std::sig_atomic_t times_handled = 0;

extern "C" void count_handled(int /*signal_number*/) {
  times_handled = times_handled + 1;
}

class TerminalSignalsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ::tcgetattr(slave, &cooked);
    raw = cooked;
    cfmakeraw(&raw);
  }

  void TearDown() override {
    ::close(master);
    ::close(slave);
  }

  [[nodiscard]] bool in_raw_mode() const {
    termios current{};
    ::tcgetattr(slave, &current);
    return (current.c_lflag & ICANON) == 0;
  }

  void switch_to_cooked_mode() const { ::tcsetattr(slave, TCSANOW, &cooked); }
  void switch_to_raw_mode() const { ::tcsetattr(slave, TCSANOW, &raw); }

  // A watch over the terminal as it goes from cooked to raw mode.
  [[nodiscard]] demo::TerminalSignals watch() const { return {slave, cooked, raw}; }

 private:
  int master = -1;
  int slave = -1;
  termios cooked{};
  termios raw{};
};

// How a process may have set a signal before the watch starts.
enum class Before : std::uint8_t { by_default, ignored, handled };

struct Handling {
  Handler handler;
  int flags;
  sigset_t mask;  // the signals blocked while the handler runs
};

Handling handling_of(int signal_number) {
  struct sigaction current {};
  ::sigaction(signal_number, nullptr, &current);
  return {current.sa_handler, current.sa_flags, current.sa_mask};
}

// Whether two signal sets hold the same signals, every signal number the system has compared.
bool same_signals(const sigset_t& a, const sigset_t& b) {
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (sigismember(&a, signal_number) != sigismember(&b, signal_number)) {
      return false;
    }
  }
  return true;
}

// Sets the signal as `before` says, and returns its handling as the system then reports it.
Handling set_handling(int signal_number, Before before) {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  switch (before) {
    case Before::by_default:
      action.sa_handler = SIG_DFL;
      break;
    case Before::ignored:
      action.sa_handler = SIG_IGN;
      break;
    case Before::handled:
      action.sa_handler = handled_by_the_program;
      action.sa_flags = SA_RESTART | SA_NODEFER;
      sigaddset(&action.sa_mask, SIGUSR1);
      sigaddset(&action.sa_mask, SIGRTMAX);
      break;
  }
  EXPECT_EQ(::sigaction(signal_number, &action, nullptr), 0);
  return handling_of(signal_number);
}

bool operator==(const Handling& a, const Handling& b) {
  return a.handler == b.handler && a.flags == b.flags && same_signals(a.mask, b.mask);
}

TEST_F(TerminalSignalsTest, LeavesIgnoredAndHandledSignalsAloneAndGivesEveryHandlingBack) {
  // Every signal this process can set, each left at its default, ignored or handled (by a
  // handler with flags and a mask of its own), by turns: over three turns, each signal meets
  // each of the three. The thread's own mask, a few signals blocked, comes back as it was too.
  std::array<struct sigaction, NSIG> original{};
  std::vector<int> settable;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (signal_number != SIGKILL && signal_number != SIGSTOP &&
        ::sigaction(signal_number, nullptr,
                    &original.at(static_cast<std::size_t>(signal_number))) == 0) {
      settable.push_back(signal_number);  // not those that the C library keeps for itself
    }
  }
  sigset_t blocked{};
  sigemptyset(&blocked);
  for (const int signal_number : {SIGUSR2, SIGALRM, SIGRTMIN + 2}) {
    sigaddset(&blocked, signal_number);
  }
  sigset_t original_mask{};
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &original_mask), 0);
  sigset_t mask_before{};
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, nullptr, &mask_before), 0);
  for (int turn = 0; turn < 3; ++turn) {
    SCOPED_TRACE("turn " + std::to_string(turn));
    std::vector<std::pair<Before, Handling>> set;
    set.reserve(settable.size());
    for (const int signal_number : settable) {
      const auto before = static_cast<Before>((signal_number + turn) % 3);
      set.emplace_back(before, set_handling(signal_number, before));
    }
    {
      const demo::TerminalSignals watching = watch();
      for (std::size_t index = 0; index < settable.size(); ++index) {
        const int signal_number = settable[index];
        const auto& [before, handling] = set[index];
        // An ignored SIGCONT still continues the process: ignoring it keeps nothing from the
        // watch.
        if (before != Before::by_default &&
            !(signal_number == SIGCONT && before == Before::ignored)) {
          SCOPED_TRACE(::strsignal(signal_number));
          EXPECT_TRUE(handling_of(signal_number) == handling) << "taken from the process";
        }
      }
    }
    for (std::size_t index = 0; index < settable.size(); ++index) {
      SCOPED_TRACE(::strsignal(settable[index]));
      EXPECT_TRUE(handling_of(settable[index]) == set[index].second) << "not given back as it was";
    }
    sigset_t mask_after{};
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, nullptr, &mask_after), 0);
    EXPECT_TRUE(same_signals(mask_after, mask_before)) << "the signal mask changed";
  }
  ::pthread_sigmask(SIG_SETMASK, &original_mask, nullptr);
  for (const int signal_number : settable) {
    ::sigaction(signal_number, &original.at(static_cast<std::size_t>(signal_number)), nullptr);
  }
}

TEST_F(TerminalSignalsTest, HandlersRunOnAnAlternateStackAndTheProcesssOwnIsKept) {
  // The alternate stack is what lets a handler run after the program has run out of stack.
  stack_t original{};
  ASSERT_EQ(::sigaltstack(nullptr, &original), 0);
  const auto current_stack = [] {
    stack_t now{};
    EXPECT_EQ(::sigaltstack(nullptr, &now), 0);
    return now;
  };
  stack_t none{};
  none.ss_flags = SS_DISABLE;
  ASSERT_EQ(::sigaltstack(&none, nullptr), 0);
  {
    const demo::TerminalSignals watching = watch();
    EXPECT_EQ(current_stack().ss_flags & SS_DISABLE, 0) << "no stack for the handlers";
    struct sigaction action {};
    ::sigaction(SIGSEGV, nullptr, &action);
    EXPECT_NE(action.sa_flags & SA_ONSTACK, 0) << "a fault's handler would not use it";
  }
  EXPECT_NE(current_stack().ss_flags & SS_DISABLE, 0) << "the handlers' stack stayed";

  alignas(std::max_align_t) static std::array<char, std::size_t{64} * 1024> own_stack;
  stack_t own{};
  own.ss_sp = own_stack.data();
  own.ss_size = own_stack.size();
  ASSERT_EQ(::sigaltstack(&own, nullptr), 0);
  {
    const demo::TerminalSignals watching = watch();
    EXPECT_EQ(current_stack().ss_sp, own.ss_sp) << "the process's own stack was replaced";
  }
  EXPECT_EQ(current_stack().ss_sp, own.ss_sp) << "the process's own stack was not kept";

  // The least the system takes: 2048 bytes, MINSIGSTKSZ of x86's headers, or where the kernel
  // refuses that (arm64's least is 5120 bytes), the next power of two it takes. Smaller than a
  // signal frame where the processor has large register sets, and than the handlers need
  // anywhere.
  own.ss_size = 2048;
  while (::sigaltstack(&own, nullptr) != 0 && errno == ENOMEM && own.ss_size < own_stack.size()) {
    own.ss_size *= 2;
  }
  ASSERT_EQ(::sigaltstack(&own, nullptr), 0);
  {
    const demo::TerminalSignals watching = watch();
    EXPECT_NE(current_stack().ss_sp, own.ss_sp) << "a stack too small for the handlers was used";
    EXPECT_EQ(current_stack().ss_flags & SS_DISABLE, 0);
  }
  EXPECT_EQ(current_stack().ss_sp, own.ss_sp) << "the process's own stack was not given back";
  EXPECT_EQ(current_stack().ss_size, own.ss_size);
  ::sigaltstack(&original, nullptr);
}

TEST_F(TerminalSignalsTest, ASignalTheProcessHandlesReachesItsHandlerOnce) {
  struct sigaction handling {};
  handling.sa_handler = count_handled;
  sigemptyset(&handling.sa_mask);
  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGUSR1, &handling, &before), 0);
  times_handled = 0;
  {
    const demo::TerminalSignals watching = watch();
    switch_to_raw_mode();
    ASSERT_EQ(std::raise(SIGUSR1), 0);
    EXPECT_EQ(times_handled, 1);
    EXPECT_TRUE(in_raw_mode()) << "a signal the process handles put the previous mode back";
  }
  EXPECT_EQ(times_handled, 1) << "handled again when the watch ended";
  ::sigaction(SIGUSR1, &before, nullptr);
}

TEST_F(TerminalSignalsTest, ASignalTheProcessBlocksStaysPendingForIt) {
  // Blocked, a signal is the process's to take when it unblocks it, also when it arrives while
  // the watch lasts: the watch neither acts on it nor takes it away.
  struct sigaction handling {};
  handling.sa_handler = count_handled;
  sigemptyset(&handling.sa_mask);
  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGUSR2, &handling, &before), 0);
  sigset_t usr2{};
  sigemptyset(&usr2);
  sigaddset(&usr2, SIGUSR2);
  sigset_t mask_before{};
  ASSERT_EQ(::sigprocmask(SIG_BLOCK, &usr2, &mask_before), 0);
  times_handled = 0;
  {
    const demo::TerminalSignals watching = watch();
    ASSERT_EQ(std::raise(SIGUSR2), 0);
  }
  EXPECT_EQ(times_handled, 0) << "handled while the process blocked it";
  sigset_t pending{};
  ASSERT_EQ(::sigpending(&pending), 0);
  EXPECT_EQ(sigismember(&pending, SIGUSR2), 1) << "no longer pending";
  ::sigprocmask(SIG_SETMASK, &mask_before, nullptr);  // delivered now
  EXPECT_EQ(times_handled, 1);
  ::sigaction(SIGUSR2, &before, nullptr);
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
