// End-to-end tests of what signals do to the program while it waits for a key: every signal the
// system has, each with the outcome its documented default action calls for; faults of the
// program itself; the terminal's break; outputs that cannot be written; stops and continues; a
// start in the background; a signal that arrives while another one's handler runs; an
// alternate signal stack too small for the handlers; and callers of read_key() with threads,
// handlers and limits of their own, another reader of the terminal, and a stalled output. Each
// time, the terminal must be left in the mode it had before the read. SIGKILL and SIGSTOP, which no
// program can catch, are not sent: after SIGKILL the terminal stays raw, and a stop by SIGSTOP
// keeps it raw until the continue, which switches raw mode on anyway.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "demo/tests/pty_harness.hpp"

namespace {

using namespace demo_test;
using namespace std::chrono_literals;

std::string name_of(int signal_number) {
  return "signal " + std::to_string(signal_number) + " (" + ::strsignal(signal_number) + ")";
}

bool in_raw_mode(const Demo& demo) {
  return (demo.mode().c_lflag & (ICANON | ECHO)) == 0;
}

// ---------------------------------------------------------------------------------------------
// Every signal, by the system's own list

#if defined(__linux__)

// A signal's default action, in the words of Linux's signal(7): end the process (Term), end it
// with a core dump (Core), do nothing (Ign), stop it (Stop), or continue it if stopped (Cont).
enum class Action : std::uint8_t { term, core, ign, stop, cont };

struct Documented {
  int signal_number;
  Action action;
};

// The table "Standard signals" of signal(7), for the signals this system defines. Synonyms,
// which name a number listed already (SIGCLD, SIGIOT, SIGPOLL, SIGINFO, SIGUNUSED), are left
// out.
const std::vector<Documented>& documented_actions() {
  static const std::vector<Documented> table = {
    {SIGABRT, Action::core},
    {SIGALRM, Action::term},
    {SIGBUS, Action::core},
    {SIGCHLD, Action::ign},
    {SIGCONT, Action::cont},
#if defined(SIGEMT)
    {SIGEMT, Action::term},
#endif
    {SIGFPE, Action::core},
    {SIGHUP, Action::term},
    {SIGILL, Action::core},
    {SIGINT, Action::term},
    {SIGIO, Action::term},
    {SIGKILL, Action::term},
#if defined(SIGLOST)
    {SIGLOST, Action::term},
#endif
    {SIGPIPE, Action::term},
    {SIGPROF, Action::term},
    {SIGPWR, Action::term},
    {SIGQUIT, Action::core},
    {SIGSEGV, Action::core},
#if defined(SIGSTKFLT)
    {SIGSTKFLT, Action::term},
#endif
    {SIGSTOP, Action::stop},
    {SIGTSTP, Action::stop},
    {SIGSYS, Action::core},
    {SIGTERM, Action::term},
    {SIGTRAP, Action::core},
    {SIGTTIN, Action::stop},
    {SIGTTOU, Action::stop},
    {SIGURG, Action::ign},
    {SIGUSR1, Action::term},
    {SIGUSR2, Action::term},
    {SIGVTALRM, Action::term},
    {SIGXCPU, Action::core},
    {SIGXFSZ, Action::core},
    {SIGWINCH, Action::ign},
  };
  return table;
}

struct SentSignal {
  int signal_number;
  Action action;
};

// Every signal number there is, 1 to NSIG-1, with its documented default action. The ones that
// cannot be tested are named, with the reason, in the test's output.
std::vector<SentSignal> every_signal() {
  std::vector<SentSignal> cases;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    const auto& table = documented_actions();
    const auto documented = std::find_if(
        table.begin(), table.end(),
        [signal_number](const Documented& entry) { return entry.signal_number == signal_number; });
    if (signal_number == SIGPIPE || signal_number == SIGXFSZ) {
      // The program itself ignores them, so that a failed output still reaches the key read: a
      // signal a program ignores stays ignored.
      cases.push_back({signal_number, Action::ign});
    } else if (!signal_reaches_programs(signal_number)) {
      std::cout << "not sent: " << name_of(signal_number)
                << ", which the emulator the tests run under cannot pass on\n";
    } else if (signal_number == SIGKILL || signal_number == SIGSTOP) {
      std::cout << "not sent: " << name_of(signal_number)
                << ", which signal(7) says cannot be caught, blocked or ignored: no program can "
                   "put the terminal's mode back for it\n";
    } else if (documented != table.end()) {
      cases.push_back({signal_number, documented->action});
    } else if (signal_number >= SIGRTMIN && signal_number <= SIGRTMAX) {
      // signal(7): "The default action for an unhandled real-time signal is to terminate the
      // receiving process."
      cases.push_back({signal_number, Action::term});
    } else if (signal_number >= 32 && signal_number < SIGRTMIN) {
      // signal(7): the kernel's real-time signals are 32 to 64, and the C library's threads
      // keep the first of them for themselves, starting SIGRTMIN past those.
      std::cout << "not sent: signal " << signal_number
                << ", a real-time signal the C library keeps for its threads (below SIGRTMIN)\n";
    } else {
      ADD_FAILURE() << "signal " << signal_number << " is in no list of signal(7)";
    }
  }
  return cases;
}

// After the signal, once its handler has run, the wait goes on: in raw mode, and a key still
// ends it with its code.
void expect_still_waiting(Demo& demo, Clock::time_point deadline) {
  EXPECT_TRUE(demo.wait_until_signals_taken() && in_raw_mode(demo))
      << "the wait did not go on in raw mode";
  demo.type("q");
  EXPECT_EQ(demo.exit_status(deadline), 113);
  EXPECT_TRUE(same_mode(demo.mode(), demo.mode_before()));
}

// Sends every signal to a program of its own, all at once, and checks each outcome. The
// terminal starts with input flags a user may set, which raw mode clears: the mode a handler
// puts back must be the one saved, not one made from raw mode.
void send_every_signal(bool as_job) {
  const std::vector<SentSignal> cases = every_signal();
  std::vector<std::unique_ptr<Demo>> demos;
  demos.reserve(cases.size());
  for (std::size_t index = 0; index < cases.size(); ++index) {
    demos.push_back(std::make_unique<Demo>(
        demo_test::Setup{.as_job = as_job, .input_flags = ISTRIP | INLCR | IGNCR | PARMRK}));
  }
  for (std::size_t index = 0; index < cases.size(); ++index) {
    SCOPED_TRACE(name_of(cases[index].signal_number));
    ASSERT_TRUE(demos[index]->wait_until_reading());
  }
  for (std::size_t index = 0; index < cases.size(); ++index) {
    demos[index]->send(cases[index].signal_number);
  }
  const auto deadline = Clock::now() + patience;
  for (std::size_t index = 0; index < cases.size(); ++index) {
    const SentSignal& c = cases[index];
    Demo& demo = *demos[index];
    SCOPED_TRACE(name_of(c.signal_number));
    switch (c.action) {
      case Action::term:
      case Action::core:
        EXPECT_EQ(demo.ending_signal(deadline), c.signal_number);
        EXPECT_TRUE(same_mode(demo.mode(), demo.mode_before()));
        break;
      case Action::stop:
        if (as_job) {
          ASSERT_EQ(demo.stop_signal(), c.signal_number);
          EXPECT_TRUE(same_mode(demo.mode(), demo.mode_before())) << "stopped in raw mode";
          demo.set_mode(demo.shell_mode());
          demo.continue_in_foreground();
          ASSERT_TRUE(demo.wait_until_reading());  // raw mode again
        }
        // The session leader's process group is orphaned: the system discards its stops.
        expect_still_waiting(demo, deadline);
        break;
      case Action::ign:
      case Action::cont:
        expect_still_waiting(demo, deadline);
        break;
    }
  }
}

TEST(SignalsTest, EverySignalEndsOrKeepsTheWaitAsItsDefaultActionSaysAndTheModeIsRestored) {
  for (const bool as_job : {false, true}) {
    SCOPED_TRACE(as_job ? "as a shell's foreground job" : "as a session leader");
    send_every_signal(as_job);
  }
}

#endif  // __linux__

// ---------------------------------------------------------------------------------------------
// Faults of the program itself

#if defined(TERMINAL_FAULT_SHIM)
struct Fault {
  std::string_view kind;  // for the shim
  std::string_view what;
  int signal_number;  // by which the system reports it
  // Made in the read_key_twice driver, which leaves every signal at its default: number-demo
  // ignores SIGXFSZ.
  bool in_driver = false;
};

std::vector<Fault> faults() {
  return {
    {"segv", "a write to a page it may not access", SIGSEGV},
        {"stack", "a runaway recursion that overflows its stack", SIGSEGV},
        {"bus", "a read of a mapped file's page past the file's end", SIGBUS},
        {"abrt", "abort()", SIGABRT}, {"xfsz", "a write beyond its file size limit", SIGXFSZ, true},
        {"sys", "a system call its seccomp filter traps", SIGSYS},
        {"xcpu", "processor time beyond its limit", SIGXCPU},
#if defined(__x86_64__)
        {"fpe", "an integer division by zero", SIGFPE},
        {"ill", "an undefined instruction (ud2)", SIGILL},
        {"trap", "a breakpoint instruction (int3)", SIGTRAP},
#endif
  };
}

TEST(SignalsTest, AFaultOfTheProgramItselfPutsTheModeBackAndEndsItByItsSignal) {
  // The shim makes the fault happen inside the program's read of the key, in raw mode.
  std::vector<Fault> cases = faults();
  if (under_emulator()) {
    std::cout << "not made: a system call its seccomp filter traps, since the emulator the "
                 "tests run under does not apply the emulated program's filter\n";
    std::erase_if(cases, [](const Fault& fault) { return fault.kind == "sys"; });
  }
  std::vector<std::unique_ptr<Demo>> demos;
  demos.reserve(cases.size());
  for (const Fault& fault : cases) {
    demos.push_back(std::make_unique<Demo>(
        demo_test::Setup{.program = fault.in_driver ? READ_KEY_TWICE_PATH : NUMBER_DEMO_PATH,
                         .read_fault = std::string(fault.kind)}));
  }
  for (std::size_t index = 0; index < cases.size(); ++index) {
    SCOPED_TRACE(cases[index].what);
    ASSERT_TRUE(demos[index]->wait_until_reading());
    demos[index]->type("q");
  }
  const auto deadline = Clock::now() + patience;
  for (std::size_t index = 0; index < cases.size(); ++index) {
    SCOPED_TRACE(cases[index].what);
    EXPECT_EQ(demos[index]->ending_signal(deadline), cases[index].signal_number);
    EXPECT_TRUE(same_mode(demos[index]->mode(), demos[index]->mode_before()));
  }
}
#endif

#if defined(TERMINAL_FAULT_SHIM)
TEST(SignalsTest, ASignalThatCannotBeTakenLeavesTheModeAloneAndTheReadReturnsMinusOne) {
  // Raw mode with a signal unwatched would be left behind by it. The shim ends the program with
  // 98 if the mode changes once a handler has been refused.
  for (const int refused : {SIGSEGV, SIGABRT}) {
    SCOPED_TRACE(::strsignal(refused));
    Demo demo({.output = Output::file, .refused_signal = refused});
    EXPECT_EQ(demo.exit_status(), 255);
    EXPECT_TRUE(same_mode(demo.mode(), demo.mode_before()));
    EXPECT_EQ(demo.output_file(), five_lines);
  }
}
#endif

#if defined(TERMINAL_FAULT_SHIM)
TEST(SignalsTest, ASignalThatArrivesWhileTheWatchTakesItMeetsTheProgramsOwnAction) {
  // The watch takes a signal by one call that installs its handler and hands back the action
  // before, and puts that back at once when the program ignores the signal. The shim makes that
  // call return 200 ms after it is made: a signal the program ignores, sent meanwhile, must wait
  // and meet the program's ignoring, not end it with the watch's handler. SIGTRAP is a fault,
  // which the watch takes by a handler on every path.
  if (under_emulator()) {
    GTEST_SKIP() << "the emulator the tests run under catches every signal itself, so the "
                    "system cannot show when the emulated program has its handler for SIGTRAP";
  }
  // In a caller that reads in a thread of its own, the signal goes to the main thread, which
  // blocks nothing, and meets the watch's handler there while the watch is still taking it.
  struct Caller {
    std::string program;
    std::vector<std::string> arguments;
  };
  for (const Caller& caller :
       {Caller{READ_KEY_TWICE_PATH, {}}, Caller{READ_KEY_IN_THREADS_PATH, {"from-thread"}}}) {
    SCOPED_TRACE(caller.program + (caller.arguments.empty() ? "" : " " + caller.arguments[0]));
    Demo demo({.program = caller.program,
               .arguments = caller.arguments,
               .output = Output::file,
               .slow_signal = SIGTRAP,
               .ignored_signals = {SIGTRAP}});
    ASSERT_TRUE(demo.wait_until_caught(SIGTRAP));
    demo.send(SIGTRAP);
    ASSERT_TRUE(demo.wait_until_reading());
    demo.type("q");
    EXPECT_EQ(demo.exit_status(), 0);
    EXPECT_EQ(demo.output_file(), "113\n");
    EXPECT_TRUE(same_mode(demo.mode(), demo.mode_before()));
  }
}
#endif

// ---------------------------------------------------------------------------------------------
// Signals from the terminal

TEST(SignalsTest, ABreakSendsNoInterruptDuringTheWaitAndBrkintComesBackAfter) {
  // BRKINT, which `stty sane` sets, makes a break on the line send SIGINT to the foreground job.
  Demo demo({.input_flags = BRKINT});
  ASSERT_NE(demo.mode_before().c_iflag & BRKINT, 0U);
  ASSERT_TRUE(demo.wait_until_reading());
  EXPECT_EQ(demo.mode().c_iflag & BRKINT, 0U);
  demo.type("q");
  EXPECT_EQ(demo.exit_status(), 113);
  EXPECT_TRUE(same_mode(demo.mode(), demo.mode_before()));
}

// ---------------------------------------------------------------------------------------------
// Outputs that cannot be written

TEST(SignalsTest, AnOutputOverTheFileSizeLimitFailsInTheStreamAndTheKeyIsStillRead) {
  // As `ulimit -f` does to a file already at its limit: the five lines are 30 bytes, the limit
  // is 8, so that the second line is cut short and the rest fails. SIGXFSZ, which would end the
  // program, is ignored as SIGPIPE is.
  Demo demo({.output = Output::file, .file_size_limit = 8});
  ASSERT_TRUE(demo.wait_until_reading());
  demo.type("q");
  EXPECT_EQ(demo.exit_status(), 113);
  EXPECT_TRUE(same_mode(demo.mode(), demo.mode_before()));
  EXPECT_EQ(demo.output_file(), five_lines.substr(0, 8)) << "the limit did not hold";
}

TEST(SignalsTest, ACallerThatLeavesSigpipeAndSigxfszAtTheirDefaultsGetsTheModeBackFromThem) {
  // number-demo ignores both; a program that uses read_key and leaves them at their defaults,
  // as the driver does, is ended by them with the mode put back, as by any other.
  for (const int signal_number : {SIGPIPE, SIGXFSZ}) {
    SCOPED_TRACE(::strsignal(signal_number));
    Demo demo({.program = READ_KEY_TWICE_PATH});
    ASSERT_TRUE(demo.wait_until_reading());
    demo.send(signal_number);
    EXPECT_EQ(demo.ending_signal(), signal_number);
    EXPECT_TRUE(same_mode(demo.mode(), demo.mode_before()));
  }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

TEST(SignalsTest, ACoreDumpingSignalStillWritesTheCoreWhereAnyProgramWould) {
  if (sanitized) {
    GTEST_SKIP() << "AddressSanitizer turns core files off, as a sanitized process's would hold "
                    "its whole shadow memory";
  }
  // Where the system writes a core for a process that ends by SIGQUIT with core files allowed,
  // it must write one for the program too.
  Demo reference(
      {.program = "/bin/sh", .arguments = {"-c", "kill -s QUIT $$"}, .core_dumps = true});
  ASSERT_EQ(reference.ending_signal(), SIGQUIT);
  if (!reference.dumped_core()) {
    GTEST_SKIP() << "this system writes no core file for a shell ended by SIGQUIT here";
  }
  struct CoreCase {
    std::string_view what;
    int signal_number;  // sent during the wait
    std::string read_fault;
    int ending_signal;
  };
  std::vector<CoreCase> cases = {
      {"SIGQUIT sent", SIGQUIT, "", SIGQUIT},
      {"SIGSEGV sent", SIGSEGV, "", SIGSEGV},
  };
#if defined(TERMINAL_FAULT_SHIM)
  cases.push_back({"a bad access of the program's own", 0, "segv", SIGSEGV});
#endif
  for (const CoreCase& c : cases) {
    SCOPED_TRACE(c.what);
    Demo demo({.core_dumps = true, .read_fault = c.read_fault});
    ASSERT_TRUE(demo.wait_until_reading());
    if (c.signal_number != 0) {
      demo.send(c.signal_number);
    } else {
      demo.type("q");
    }
    EXPECT_EQ(demo.ending_signal(), c.ending_signal);
    EXPECT_TRUE(demo.dumped_core());
    EXPECT_TRUE(same_mode(demo.mode(), demo.mode_before()));
  }
}

// ---------------------------------------------------------------------------------------------
// Stops and continues

// Stops the program, run as a job, while it waits: SIGTSTP must put the mode back first. SIGSTOP
// cannot be caught and stops it in raw mode. The shell then puts its own mode on the terminal,
// as shells do.
void stop_while_reading(Demo& demo, int stop) {
  ASSERT_TRUE(demo.wait_until_reading());
  demo.send(stop);
  ASSERT_EQ(demo.stop_signal(), stop);
  if (stop == SIGTSTP) {
    EXPECT_TRUE(same_mode(demo.mode(), demo.mode_before()));
  }
  demo.set_mode(demo.shell_mode());
}

// A program that reads keys, and how a test ends its wait.
struct Reader {
  std::string_view what;
  std::string program;
  std::vector<std::string> arguments;
  std::string_view ending_keys;
  int status;                // the exit status those keys give
  std::string_view printed;  // what it then shows, if it shows the code
};

const std::vector<Reader>& readers() {
  static const std::vector<Reader> table = {
      {"number-demo", NUMBER_DEMO_PATH, {}, "q", 113, ""},
      {"the key viewer", NUMBER_DEMO_KEYS_PATH, {}, "\x1b\x1b", 0, "Alt+Escape"},
      {"a caller with a second thread that blocks nothing",
       READ_KEY_IN_THREADS_PATH,
       {"second-thread"},
       "q",
       0,
       "113\r\n"},
      {"a caller that reads in a thread other than the main one",
       READ_KEY_IN_THREADS_PATH,
       {"from-thread"},
       "q",
       0,
       "113\r\n"},
  };
  return table;
}

TEST(SignalsTest, AStoppedProgramLeavesTheModeAsItWasAndGoesOnInRawMode) {
  // An ignored SIGCONT still continues the process (signal(7)): a program started with it
  // ignored must still switch raw mode on again.
  for (const Reader& reader : readers()) {
    for (const bool continue_ignored : {false, true}) {
      for (const int stop : {SIGTSTP, SIGSTOP}) {
        if (!stop_reaches_programs(stop)) {
          continue;
        }
        SCOPED_TRACE(std::string(reader.what) + ", " + ::strsignal(stop) +
                     (continue_ignored ? ", SIGCONT ignored" : ""));
        Demo demo(
            {.program = reader.program,
             .arguments = reader.arguments,
             .as_job = true,
             .ignored_signals = continue_ignored ? std::vector{SIGCONT} : std::vector<int>{}});
        ASSERT_NO_FATAL_FAILURE(stop_while_reading(demo, stop));
        demo.continue_in_foreground();  // SIGCONT must switch raw mode on again
        ASSERT_TRUE(demo.wait_until_reading());
        const std::string shown = demo.screen();
        demo.type(reader.ending_keys);
        EXPECT_EQ(demo.exit_status(), reader.status);
        EXPECT_TRUE(same_mode(demo.mode(), demo.mode_before()));
        const std::string after = demo.screen();
        EXPECT_EQ(after.find(reader.ending_keys), std::string::npos) << "the keys were echoed";
        EXPECT_NE(after.find(reader.printed), std::string::npos) << after;
        if (reader.program == NUMBER_DEMO_PATH) {
          EXPECT_EQ(shown, five_lines_on_terminal);
        }
      }
    }
  }
}

TEST(SignalsTest, AJobStoppedTwiceGivesTheModeBackAtEachStopAndGoesOnInRawModeEachTime) {
  for (const int stop : {SIGTSTP, SIGSTOP}) {
    if (!stop_reaches_programs(stop)) {
      continue;
    }
    SCOPED_TRACE(::strsignal(stop));
    Demo demo({.as_job = true});
    for (int time = 1; time <= 2; ++time) {
      SCOPED_TRACE("stop " + std::to_string(time));
      ASSERT_NO_FATAL_FAILURE(stop_while_reading(demo, stop));
      demo.continue_in_foreground();
      ASSERT_TRUE(demo.wait_until_reading());
    }
    demo.type("q");
    EXPECT_EQ(demo.exit_status(), 113);
    EXPECT_TRUE(same_mode(demo.mode(), demo.mode_before()));
  }
}

TEST(SignalsTest, AJobContinuedInTheBackgroundLeavesTheTerminalAloneAndEndsByASignal) {
  // As after Ctrl+Z in another program, `bg`, then `kill %1`: the terminal is the shell's while
  // the job runs in the background, and the job must not put its own mode on it.
  for (const int stop : {SIGTSTP, SIGSTOP}) {
    if (!stop_reaches_programs(stop)) {
      continue;
    }
    SCOPED_TRACE(::strsignal(stop));
    Demo demo({.as_job = true});
    ASSERT_NO_FATAL_FAILURE(stop_while_reading(demo, stop));
    demo.continue_in_background();
    std::this_thread::sleep_for(50ms);  // for the continued job to reach its wait again
    EXPECT_TRUE(same_mode(demo.mode(), demo.shell_mode()));
    demo.send(SIGTERM);
    EXPECT_EQ(demo.ending_signal(), SIGTERM);
    EXPECT_TRUE(same_mode(demo.mode(), demo.shell_mode()));
  }
}

TEST(SignalsTest, AJobInTheBackgroundThatFindsAKeyStopsAsABackgroundReaderAndReadsItInFront) {
  // As after Ctrl+Z and `bg`: a line typed then, in the shell's mode, is there for the program's
  // wait, but the program, in the background, may not read it: it stops as a background job
  // that reads its terminal does, by SIGTTIN to its whole job (here with a second process, as
  // in a pipeline), leaving the shell's mode, and reads the key once it is in the foreground.
  Demo demo({.as_job = true, .with_partner = true});
  ASSERT_NO_FATAL_FAILURE(stop_while_reading(demo, SIGTSTP));
  demo.continue_in_background();
  demo.type("q\n");
  ASSERT_EQ(demo.stop_signal(), SIGTTIN);
  EXPECT_TRUE(demo.partner_stopped()) << "the program stopped alone, not its job";
  EXPECT_TRUE(same_mode(demo.mode(), demo.shell_mode()));
  demo.continue_in_foreground();
  EXPECT_EQ(demo.exit_status(), 113);
  EXPECT_TRUE(same_mode(demo.mode(), demo.mode_before()));  // the mode it found at its start
}

// ---------------------------------------------------------------------------------------------
// Started in the background

// Whether the terminal keeps `mode` for `period`, looked at every millisecond: a program in the
// background must not put its own on the terminal even for a moment.
bool mode_stays(const Demo& demo, const termios& mode, std::chrono::milliseconds period) {
  const auto end = Clock::now() + period;
  while (Clock::now() < end) {
    if (!same_mode(demo.mode(), mode)) {
      return false;
    }
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(SignalsTest, AProgramStartedInTheBackgroundLeavesTheModeToTheForegroundAndStopsOrEnds) {
  // As `number-demo &` from a shell, where the foreground is the shell's. A background job that
  // reads its terminal is stopped by SIGTTIN; one that changes its mode, by SIGTTOU, unless that
  // is ignored or blocked, when the system lets the change through.
  struct BackgroundCase {
    std::string_view what;
    std::vector<int> ignored;
    std::vector<int> blocked;
    int stop;  // the signal that stops it; 0: nothing can, and it ends with -1
  };
  const std::vector<BackgroundCase> cases = {
      {"both at their defaults", {}, {}, SIGTTOU},
      {"SIGTTOU ignored, as by (trap '' TTOU; exec number-demo) &", {SIGTTOU}, {}, SIGTTIN},
      {"SIGTTOU blocked", {}, {SIGTTOU}, SIGTTIN},
      {"SIGTTOU and SIGTTIN ignored", {SIGTTOU, SIGTTIN}, {}, 0},
      {"SIGTTOU and SIGTTIN blocked", {}, {SIGTTOU, SIGTTIN}, 0},
  };
  for (const BackgroundCase& c : cases) {
    SCOPED_TRACE(c.what);
    Demo demo({.as_job = true,
               .in_background = true,
               .ignored_signals = c.ignored,
               .blocked_signals = c.blocked});
    EXPECT_TRUE(mode_stays(demo, demo.mode_before(), 200ms)) << "the foreground's mode changed";
    if (c.stop == 0) {
      EXPECT_EQ(demo.exit_status(), 255);
      EXPECT_TRUE(same_mode(demo.mode(), demo.mode_before()));
      continue;
    }
    ASSERT_EQ(demo.stop_signal(), c.stop);
    EXPECT_TRUE(same_mode(demo.mode(), demo.mode_before()));
    // `bg`: still in the background, it stops again, as a job reading its terminal does.
    demo.continue_in_background();
    ASSERT_EQ(demo.stop_signal(), c.stop);
    EXPECT_TRUE(same_mode(demo.mode(), demo.mode_before()));
    // `fg`: in the foreground, whose mode is now the shell's, it waits in raw mode and then puts
    // back the mode it found there.
    demo.set_mode(demo.shell_mode());
    demo.continue_in_foreground();
    ASSERT_TRUE(demo.wait_until_reading());
    demo.type("q");
    EXPECT_EQ(demo.exit_status(), 113);
    EXPECT_TRUE(same_mode(demo.mode(), demo.shell_mode()));
  }
}

TEST(SignalsTest, ACallerWithThreadsStartedInTheBackgroundStopsUntilItIsInFrontAndReadsItsKey) {
  // The system gives the SIGCONT of `bg` and `fg` to any thread that does not block it, where it
  // is gone at its default action: the read must not take a continue it cannot see for a stop
  // that never came.
  for (const std::string_view how : {"second-thread", "from-thread"}) {
    SCOPED_TRACE(how);
    Demo demo({.program = READ_KEY_IN_THREADS_PATH,
               .arguments = {std::string(how)},
               .output = Output::file,
               .as_job = true,
               .in_background = true});
    ASSERT_EQ(demo.stop_signal(), SIGTTOU);
    EXPECT_TRUE(same_mode(demo.mode(), demo.mode_before()));
    demo.continue_in_background();  // `bg`: still in the background, it stops again
    ASSERT_EQ(demo.stop_signal(), SIGTTOU);
    EXPECT_TRUE(same_mode(demo.mode(), demo.mode_before()));
    demo.set_mode(demo.shell_mode());
    demo.continue_in_foreground();
    ASSERT_TRUE(demo.wait_until_reading());
    demo.type("q");
    EXPECT_EQ(demo.exit_status(), 0);
    EXPECT_EQ(demo.output_file(), "113\n");
    EXPECT_TRUE(same_mode(demo.mode(), demo.shell_mode()));
  }
}

TEST(SignalsTest, AProgramInAnOrphanedBackgroundGroupEndsWithMinusOneAndLeavesTheModeAlone) {
  // A shell with job control, leading the session, runs a subshell as a foreground job of its
  // own; the subshell starts the program in the background, in its own process group, and ends.
  // The shell takes the terminal back, and no process of the program's group has a parent in
  // another group of the session: the group is orphaned, and the system discards its stops. The
  // program, started once that has happened, must not wait for a stop that never comes.
  const std::string command =
      "((sleep 0.5; " + command_line_for(NUMBER_DEMO_PATH) + "; echo status $?) &); sleep 10";
  Demo demo({.program = "/bin/sh", .arguments = {"-mc", command}, .output = Output::file});
  const auto deadline = Clock::now() + patience;
  bool mode_kept = true;
  while (demo.output_file().find("status") == std::string::npos && Clock::now() < deadline) {
    mode_kept = mode_kept && same_mode(demo.mode(), demo.mode_before());
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(mode_kept) << "the foreground's mode changed";
  EXPECT_EQ(demo.output_file(), std::string(five_lines) + "status 255\n");
  EXPECT_TRUE(same_mode(demo.mode(), demo.mode_before()));
}

// ---------------------------------------------------------------------------------------------
// A signal that arrives while another one's handler runs

TEST(SignalsTest, ASignalThatEndsTheProgramDuringTheStopStillFindsTheModeRestored) {
  Demo demo({.as_job = true});
  ASSERT_NO_FATAL_FAILURE(stop_while_reading(demo, SIGTSTP));
  demo.send(SIGTERM);  // waits, while the program is stopped inside its handler for the stop
  demo.continue_in_foreground();
  EXPECT_EQ(demo.ending_signal(), SIGTERM);
  EXPECT_TRUE(same_mode(demo.mode(), demo.mode_before()));
}

#if defined(TERMINAL_FAULT_SHIM)
TEST(SignalsTest, AContinueWhileTheStopHandlerPutsTheModeBackDoesNotStopTheProgramInRawMode) {
  // The second mode change, the stop handler's, returns only 200 ms after it is made: the
  // continue arrives in between, before the stop. In a caller that reads in a thread of its
  // own, the stop is taken in one thread and the continue in the other.
  for (const Reader& reader : readers()) {
    SCOPED_TRACE(reader.what);
    Demo demo({.program = reader.program,
               .arguments = reader.arguments,
               .as_job = true,
               .slow_mode_change = 2});
    ASSERT_TRUE(demo.wait_until_reading());
    demo.send(SIGTSTP);
    std::this_thread::sleep_for(50ms);
    demo.send(SIGCONT);
    ASSERT_EQ(demo.stop_signal(), SIGTSTP);
    EXPECT_TRUE(same_mode(demo.mode(), demo.mode_before())) << "stopped in raw mode";
    demo.set_mode(demo.shell_mode());
    demo.continue_in_foreground();
    ASSERT_TRUE(demo.wait_until_reading());
    demo.type(reader.ending_keys);
    EXPECT_EQ(demo.exit_status(), reader.status);
    EXPECT_TRUE(same_mode(demo.mode(), demo.mode_before()));
  }
}

TEST(SignalsTest, AContinueWhileAnEndingSignalPutsTheModeBackDoesNotSwitchRawModeOnAgain) {
  // The second mode change, the ending handler's, returns only 200 ms after it is made.
  for (const Reader& reader : readers()) {
    for (const int ending : {SIGTERM, SIGXCPU}) {  // below and above SIGCONT's number
      SCOPED_TRACE(std::string(reader.what) + ", " + ::strsignal(ending));
      Demo demo({.program = reader.program, .arguments = reader.arguments, .slow_mode_change = 2});
      ASSERT_TRUE(demo.wait_until_reading());
      demo.send(ending);
      std::this_thread::sleep_for(50ms);
      demo.send(SIGCONT);
      EXPECT_EQ(demo.ending_signal(), ending);
      EXPECT_TRUE(same_mode(demo.mode(), demo.mode_before()));
    }
  }
}

TEST(SignalsTest, AnotherEndingSignalWhileAHandlerPutsTheModeBackDoesNotBecomeTheCause) {
  // The second mode change, the ending handler's, returns only 200 ms after it is made: the
  // second signal arrives in between, and must wait until the first has ended the program.
  struct PairCase {
    int first;
    int second;
  };
  for (const PairCase c : {PairCase{SIGTERM, SIGRTMIN}, PairCase{SIGTERM, SIGRTMAX},
                           PairCase{SIGTERM, SIGUSR1}, PairCase{SIGHUP, SIGRTMIN + 1}}) {
    SCOPED_TRACE(name_of(c.first) + ", then " + name_of(c.second));
    if (!signal_reaches_programs(c.second)) {
      std::cout << "not sent: " << name_of(c.second)
                << ", which the emulator the tests run under cannot pass on\n";
      continue;
    }
    Demo demo({.slow_mode_change = 2});
    ASSERT_TRUE(demo.wait_until_reading());
    demo.send(c.first);
    std::this_thread::sleep_for(50ms);
    demo.send(c.second);
    EXPECT_EQ(demo.ending_signal(), c.first);
    EXPECT_TRUE(same_mode(demo.mode(), demo.mode_before()));
  }
}
#endif

#if defined(TERMINAL_FAULT_SHIM)
// The least alternate signal stack sigaltstack() takes here: 2048 bytes, MINSIGSTKSZ of x86's
// headers, or where the kernel refuses that (arm64's least is 5120 bytes), the next power of two
// it takes. Tried on this process, whose stack is then put back.
long least_signal_stack() {
  alignas(std::max_align_t) static std::array<char, std::size_t{64} * 1024> room;
  stack_t original{};
  ::sigaltstack(nullptr, &original);
  stack_t trial{};
  trial.ss_sp = room.data();
  trial.ss_size = 2048;
  while (::sigaltstack(&trial, nullptr) != 0 && errno == ENOMEM && trial.ss_size < room.size()) {
    trial.ss_size *= 2;
  }
  ::sigaltstack(&original, nullptr);
  return static_cast<long>(trial.ss_size);
}

TEST(SignalsTest, AnAlternateStackTooSmallForTheHandlersIsNotUsedAndTheModeIsRestored) {
  // The shim gives the program an alternate signal stack from its start, as a host program may.
  // The system reports the least a signal frame takes; a handler's first call into a shared
  // library takes about as much again, for the dynamic loader.
  const long frame = ::sysconf(_SC_MINSIGSTKSZ);
  ASSERT_GT(frame, 0);
  struct StackCase {
    std::string what;
    long size;
  };
  const std::vector<StackCase> cases = {
      {"the least the system takes", least_signal_stack()},
      {"room for a signal frame and 1 KiB", std::max(frame + 1024, least_signal_stack())},
  };
  for (const StackCase& c : cases) {
    for (const int signal_number : {SIGTERM, SIGTSTP}) {
      SCOPED_TRACE(c.what + ", " + ::strsignal(signal_number));
      Demo demo({.as_job = true, .signal_stack = c.size});
      ASSERT_TRUE(demo.wait_until_reading());
      demo.send(signal_number);
      if (signal_number == SIGTSTP) {
        ASSERT_EQ(demo.stop_signal(), SIGTSTP);
        EXPECT_TRUE(same_mode(demo.mode(), demo.mode_before()));
        demo.continue_in_foreground();
        ASSERT_TRUE(demo.wait_until_reading());
        demo.send(SIGTERM);
      }
      EXPECT_EQ(demo.ending_signal(), SIGTERM);
      EXPECT_TRUE(same_mode(demo.mode(), demo.mode_before()));
    }
  }
}
#endif

TEST(SignalsTest, SignalsThatDoNotEndTheWaitLoseNoByteOfAKey) {
  struct SignalCase {
    std::string_view what;
    int signal_number;  // 0: a real change of the terminal's size
  };
  const std::vector<SignalCase> cases = {
      {"a resize", 0},
      {"SIGWINCH", SIGWINCH},
      {"SIGCHLD", SIGCHLD},
      {"SIGCONT, which the program handles: the wait is interrupted", SIGCONT},
  };
  for (const SignalCase& c : cases) {
    SCOPED_TRACE(c.what);
    Demo demo;
    ASSERT_TRUE(demo.wait_until_reading());
    // Each burst finds the program waiting: for the key, then within the wait for its next byte.
    for (const std::string_view piece : {"\x1b", "[", "B"}) {
      std::this_thread::sleep_for(5ms);
      for (int repeat = 0; repeat < 20; ++repeat) {
        if (c.signal_number == 0) {
          demo.resize();
        } else {
          demo.send(c.signal_number);
        }
      }
      demo.type(piece);
    }
    EXPECT_EQ(demo.exit_status(), 0);  // Down, not Escape followed by "[B"
    EXPECT_EQ(demo.left_in_terminal(), "");
  }
}

// ---------------------------------------------------------------------------------------------
// Callers with threads, handlers and limits of their own

TEST(SignalsTest, ASignalToACallerWithThreadsPutsTheModeBackAndEndsItWhicheverThreadTakesIt) {
  // The system gives a signal sent to the process to any thread that does not block it.
  for (const std::string_view how : {"second-thread", "from-thread"}) {
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
      SCOPED_TRACE(std::string(how) + ", " + ::strsignal(signal_number));
      Demo demo({.program = READ_KEY_IN_THREADS_PATH, .arguments = {std::string(how)}});
      ASSERT_TRUE(demo.wait_until_reading());
      demo.send(signal_number);
      EXPECT_EQ(demo.ending_signal(), signal_number);
      EXPECT_TRUE(same_mode(demo.mode(), demo.mode_before()));
    }
  }
}

#if defined(TERMINAL_FAULT_SHIM)
TEST(SignalsTest, InputThatAnotherReaderTakesSendsTheReadBackToTheWait) {
  // As with `cat | number-demo`, where cat reads the same terminal: the wait sees a byte, which
  // the other reader has taken by the time the program reads. The read must find nothing and go
  // back to the wait, where a signal, a later key and the end of a key's wait still reach it.
  struct TakenCase {
    std::string_view what;
    std::string_view typed;
    int taken;  // the wait that finds input whose input is taken
    std::string_view then_typed;
    int status;  // 0: ended by SIGTERM instead
  };
  const std::vector<TakenCase> cases = {
      {"then SIGTERM", "x", 1, "", 0},
      {"then q", "x", 1, "q", 113},
      {"Escape, then the next byte of its sequence", "\x1b[", 2, "", 27},
  };
  for (const TakenCase& c : cases) {
    SCOPED_TRACE(c.what);
    Demo demo({.taken_input = c.taken});
    ASSERT_TRUE(demo.wait_until_reading());
    demo.type(c.typed);
    std::this_thread::sleep_for(100ms);
    if (c.status == 0) {
      ASSERT_TRUE(demo.wait_until_reading()) << "the taken input ended the read";
      // A generous bound for a liveness check: the handler ends the program within
      // microseconds, and a read that sleeps with the signal held off does not end at all.
      const auto sent = Clock::now();
      demo.send(SIGTERM);
      EXPECT_EQ(demo.ending_signal(sent + 100ms), SIGTERM);
    } else {
      demo.type(c.then_typed);
      EXPECT_EQ(demo.exit_status(), c.status);
    }
    EXPECT_TRUE(same_mode(demo.mode(), demo.mode_before()));
  }
}
#endif

TEST(SignalsTest, TheViewerStuckWritingToAStalledOutputStillEndsBySigtermWithTheModeBack) {
  // As with the viewer's output piped to a program that has stopped reading: the pipe fills,
  // and the viewer sleeps in write(), where the signal must still reach it.
  // Keys are typed while the viewer takes them all: once some stay unread, it is stuck.
  Demo viewer({.program = NUMBER_DEMO_KEYS_PATH, .output = Output::stalled_pipe});
  ASSERT_TRUE(viewer.wait_until_reading());
  const auto deadline = Clock::now() + patience;
  while (viewer.input_waiting() == 0 && Clock::now() < deadline) {
    viewer.type(std::string(64, 'a'));
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_GT(viewer.input_waiting(), 0) << "the viewer took every key: its output never stalled";
  ASSERT_TRUE(viewer.wait_until_signals_taken());
  viewer.send(SIGTERM);
  EXPECT_EQ(viewer.ending_signal(), SIGTERM);
  EXPECT_TRUE(same_mode(viewer.mode(), viewer.mode_before()));
}

TEST(SignalsTest, ACallersOwnHandlersGetTheirSignalsAsSentAndAnInterruptedWaitGoesOn) {
  // The caller handles SIGUSR1 with SA_SIGINFO, ticks a POSIX timer every 2 ms by SIGRTMIN with
  // a pointer as its value, and handles SIGWINCH without SA_RESTART, so that every one of them
  // interrupts the wait.
  Demo demo({.program = READ_KEY_WITH_HANDLERS_PATH, .output = Output::file});
  ASSERT_TRUE(demo.wait_until_reading());
  const int value = 4242;
  ASSERT_EQ(::sigqueue(demo.pid(), SIGUSR1, sigval{.sival_int = value}), 0);
  for (int resize = 0; resize < 10; ++resize) {
    demo.resize();
    std::this_thread::sleep_for(5ms);
  }
  demo.type("q");
  EXPECT_EQ(demo.exit_status(), 0);
  std::istringstream printed(demo.output_file());
  int code = 0;
  int usr1_code = 0;
  int usr1_pid = 0;
  int usr1_value = 0;
  int ticks = 0;
  int ticks_with_pointer = 0;
  int resizes = 0;
  ASSERT_TRUE(printed >> code >> usr1_code >> usr1_pid >> usr1_value >> ticks >>
              ticks_with_pointer >> resizes)
      << demo.output_file();
  EXPECT_EQ(code, 113) << "an interrupted wait was taken for a failure";
  EXPECT_EQ(usr1_code, SI_QUEUE);
  EXPECT_EQ(usr1_pid, ::getpid());
  EXPECT_EQ(usr1_value, value);
  EXPECT_GT(ticks, 0);
  EXPECT_EQ(ticks_with_pointer, ticks) << "ticks without the timer's own siginfo_t";
  EXPECT_GT(resizes, 0);
  EXPECT_TRUE(same_mode(demo.mode(), demo.mode_before()));
}

TEST(SignalsTest, ACallersSignalStateAndDescriptorsAreAsBeforeAfterEachCall) {
  // The caller sets every signal's action, a mask and an alternate stack of its own, large
  // enough for the handlers or too small, and compares all of them, and its open descriptors,
  // after each of three calls.
  for (const std::string_view stack : {"large", "small"}) {
    SCOPED_TRACE(stack);
    Demo demo({.program = READ_KEY_KEEPS_STATE_PATH,
               .arguments = {std::string(stack)},
               .output = Output::file});
    for (const std::string_view key : {"a", "b", "c"}) {
      ASSERT_TRUE(demo.wait_until_reading());
      demo.type(key);
      std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(demo.exit_status(), 0);
    EXPECT_EQ(demo.output_file(), "97 same\n98 same\n99 same\n");
  }
}

#if defined(TERMINAL_FAULT_SHIM)
TEST(SignalsTest, AMaskOrStackChangeTheSystemRefusesLeavesTheModeAloneAndTheReadReturnsMinusOne) {
  // As under a seccomp filter that refuses the call. The shim ends the program with 98 if the
  // mode changes once a call has been refused.
  struct RefusedCase {
    std::string_view what;
    int mask_change;
    int stack_change;
    long own_stack;  // bytes of an alternate stack of the program's own, from its start
  };
  const std::vector<RefusedCase> cases = {
      {"blocking the signals while they are taken", 1, 0, 0},
      {"giving the mask back after they are taken", 2, 0, 0},
      {"setting the handlers' stack", 0, 1, 0},
      {"giving back a stack of the program's own, large enough", 0, 2, 65536},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.what);
    Demo demo({.output = Output::file,
               .refused_mask_change = c.mask_change,
               .refused_stack_change = c.stack_change,
               .signal_stack = c.own_stack});
    EXPECT_EQ(demo.exit_status(), 255);
    EXPECT_TRUE(same_mode(demo.mode(), demo.mode_before()));
    EXPECT_EQ(demo.output_file(), five_lines);
  }
}
#endif

TEST(SignalsTest, AKeyIsReadWithOnlyFourDescriptorsAllowed) {
  if (sanitized) {
    GTEST_SKIP() << "AddressSanitizer opens descriptors of its own at the start";
  }
  // `ulimit -n 4`: the three standard streams and the terminal, nothing more.
  const std::string command = "exec 3<&- 4<&- 5<&- 6<&- 7<&- 8<&- 9<&-; ulimit -n 4 && exec " +
                              command_line_for(NUMBER_DEMO_PATH);
  Demo demo({.program = "/bin/sh", .arguments = {"-c", command}});
  ASSERT_TRUE(demo.wait_until_reading());
  demo.type("q");
  EXPECT_EQ(demo.exit_status(), 113);
  EXPECT_TRUE(same_mode(demo.mode(), demo.mode_before()));
}

}  // namespace
