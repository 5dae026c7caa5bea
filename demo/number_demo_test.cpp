// End-to-end tests of the built program on a pseudo-terminal that is its controlling terminal,
// with the keys written to the terminal's master side as a user's keyboard would send them.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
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

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Long enough for a loaded machine; a program that waits when it should not fails by it.
constexpr auto patience = 10s;

constexpr std::string_view five_lines = "2.34\n3.21\n5.55\n-2.34\n10.012\n";
constexpr std::string_view five_lines_on_terminal = "2.34\r\n3.21\r\n5.55\r\n-2.34\r\n10.012\r\n";

enum class Output : std::uint8_t { terminal, file, full_device, closed, pipe_without_reader };

struct Setup {
  Output output = Output::terminal;
  bool input_from_file = false;  // standard input redirected from a file holding "x"
  bool controlling_terminal = true;
  std::string typed_ahead{};               // written to the terminal before the program starts
  bool with_arguments_and_locale = false;  // arguments and a German locale, both to be ignored
  bool ignoring_hangup = false;            // SIGHUP ignored, so that a hang-up reaches the read
  // Run as a shell runs a command: a foreground job in a process group of its own, whose parent
  // leads the session. Otherwise the program leads the session itself, and the system discards
  // the stops of its orphaned process group.
  bool as_job = false;
  int partial_mode_change = 0;   // the mode change whose local modes the terminal ignores (Linux)
  bool unreadable_mode = false;  // the terminal's mode cannot be read (Linux)
};

std::string temporary_path(std::string_view name) {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  return testing::TempDir() + "number_demo_" + std::to_string(::getpid()) + "_" + test->name() +
         "_" + std::string(name);
}

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool same_mode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

// The program, started on a new pseudo-terminal. The test keeps the terminal's slave side open
// so that it can look at the terminal's mode and at what is left in its input.
class Demo {
 public:
  explicit Demo(const Setup& setup = {}) {
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
      ADD_FAILURE() << "openpty failed";
      return;
    }
    // A mode that differs from the default in several places, so that restoring it is tested
    // on more than the defaults.
    termios mode{};
    ::tcgetattr(slave_, &mode);
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHOK);
    mode.c_iflag |= IMAXBEL;
    mode.c_cc[VMIN] = 7;
    mode.c_cc[VTIME] = 3;
    ::tcsetattr(slave_, TCSANOW, &mode);
    ::tcgetattr(slave_, &before_);
    if (!setup.typed_ahead.empty()) {
      type(setup.typed_ahead);
    }
    start(setup);
  }

  ~Demo() {
    if (pid_ > 0) {
      if (job_ > 0) {
        ::kill(job_, SIGKILL);
      }
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    for (const int fd : {master_, slave_, shell_}) {
      if (fd >= 0) {
        ::close(fd);
      }
    }
  }

  Demo(const Demo&) = delete;
  Demo& operator=(const Demo&) = delete;
  Demo(Demo&&) = delete;
  Demo& operator=(Demo&&) = delete;

  // Waits until the program has switched the terminal to raw mode for its key read.
  bool wait_until_reading() {
    const auto deadline = Clock::now() + patience;
    while (Clock::now() < deadline) {
      if ((mode().c_lflag & ICANON) == 0) {
        return true;
      }
      if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
        pid_ = -1;
        ADD_FAILURE() << "the program ended before its key read";
        return false;
      }
      std::this_thread::sleep_for(1ms);
    }
    ADD_FAILURE() << "the program never switched the terminal to raw mode";
    return false;
  }

  // Sends `signal_number` to the program, as kill(1) does.
  void send(int signal_number) const {
    ASSERT_EQ(::kill(job_ > 0 ? job_ : pid_, signal_number), 0);
  }

  // Changes the terminal's size, as when its window is resized: SIGWINCH for the program.
  void resize() const {
    const winsize size{.ws_row = 30, .ws_col = 100, .ws_xpixel = 0, .ws_ypixel = 0};
    ASSERT_EQ(::ioctl(master_, TIOCSWINSZ, &size), 0);
  }

  // The signal that stopped the program run as a job, or 0 when no stop was reported in time.
  // The shell has then taken the terminal back, as shells do.
  int stop_signal() const {
    int signal_number = 0;
    return next_report(signal_number) ? signal_number : 0;
  }

  // After a stop, has the shell continue the job as `fg` does: in the foreground again.
  void continue_in_foreground() const { tell_shell('f'); }

  // After a stop, has the shell continue the job as `bg` does: in the background.
  void continue_in_background() const { tell_shell('b'); }

  // Closes the terminal's master side, as when its window is closed.
  void hang_up() {
    ::close(master_);
    master_ = -1;
  }

  void type(std::string_view bytes) const {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // The exit status, or -1 when the program was ended by a signal or did not end in time.
  int exit_status() {
    if (!wait_for_end()) {
      return -1;
    }
    if (!WIFEXITED(status_)) {
      ADD_FAILURE() << "the program was ended by signal " << WTERMSIG(status_);
      return -1;
    }
    return WEXITSTATUS(status_);
  }

  // The signal that ended the program, or 0 when it exited or did not end in time.
  int ending_signal() {
    if (!wait_for_end()) {
      return 0;
    }
    if (!WIFSIGNALED(status_)) {
      ADD_FAILURE() << "the program exited with status " << WEXITSTATUS(status_);
      return 0;
    }
    return WTERMSIG(status_);
  }

  [[nodiscard]] termios mode() const {
    termios current{};
    ::tcgetattr(slave_, &current);
    return current;
  }

  void set_mode(const termios& mode) const { ::tcsetattr(slave_, TCSANOW, &mode); }

  [[nodiscard]] const termios& mode_before() const { return before_; }

  // The processor time the program used, user and system, once it has ended.
  [[nodiscard]] std::chrono::microseconds processor_time() const {
    const auto to_duration = [](const timeval& time) {
      return std::chrono::seconds(time.tv_sec) + std::chrono::microseconds(time.tv_usec);
    };
    return to_duration(usage_.ru_utime) + to_duration(usage_.ru_stime);
  }

  // All the terminal has shown so far.
  [[nodiscard]] std::string screen() const {
    std::string shown;
    std::array<char, 256> chunk{};
    pollfd master{.fd = master_, .events = POLLIN, .revents = 0};
    while (::poll(&master, 1, 100) > 0) {
      const ssize_t count = ::read(master_, chunk.data(), chunk.size());
      if (count <= 0) {
        break;
      }
      shown.append(chunk.data(), static_cast<std::size_t>(count));
    }
    return shown;
  }

  // The input still waiting in the terminal for whatever reads it next, such as the shell.
  [[nodiscard]] std::string left_in_terminal() const {
    termios raw = mode();
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(slave_, TCSANOW, &raw);  // makes a partial line readable too
    std::string left;
    std::array<char, 64> chunk{};
    for (ssize_t count = 0; (count = ::read(slave_, chunk.data(), chunk.size())) > 0;) {
      left.append(chunk.data(), static_cast<std::size_t>(count));
    }
    return left;
  }

  [[nodiscard]] std::string output_file() const { return read_file(output_path_); }

 private:
  bool wait_for_end() {
    const auto deadline = Clock::now() + patience;
    while (pid_ > 0 && Clock::now() < deadline) {
      if (::wait4(pid_, &status_, WNOHANG, &usage_) == pid_) {
        pid_ = -1;
      } else {
        std::this_thread::sleep_for(1ms);
      }
    }
    if (pid_ > 0) {
      ADD_FAILURE() << "the program did not end";
      return false;
    }
    return true;
  }

  // Reads the next number that the shell running the job reports: first the job's process ID,
  // then the signal of each stop.
  bool next_report(int& number) const {
    pollfd reports{.fd = shell_, .events = POLLIN, .revents = 0};
    const int timeout_ms = static_cast<int>(std::chrono::milliseconds(patience).count());
    if (::poll(&reports, 1, timeout_ms) != 1 ||
        ::read(shell_, &number, sizeof number) != sizeof number) {
      ADD_FAILURE() << "the shell reported nothing";
      return false;
    }
    return true;
  }

  void tell_shell(char command) const { ASSERT_EQ(::write(shell_, &command, 1), 1); }

  // The arguments and environment the program is started with.
  void prepare_command(const Setup& setup) {
    arguments_ = {program_};
    environment_.clear();
    if (setup.with_arguments_and_locale) {
      arguments_.insert(arguments_.end(), {"--help", "-"});
      environment_ = {"LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8"};
    }
#if defined(TERMINAL_FAULT_SHIM)
    if (setup.partial_mode_change != 0 || setup.unreadable_mode) {
      environment_ = {
          std::string("LD_PRELOAD=") + TERMINAL_FAULT_SHIM,
          "TERMINAL_FAULT_PARTIAL_CHANGE=" + std::to_string(setup.partial_mode_change),
          "TERMINAL_FAULT_UNREADABLE_MODE=" +
              std::to_string(static_cast<int>(setup.unreadable_mode)),
      };
    }
#endif
    argv_ = pointers_to(arguments_);
    envp_ = pointers_to(environment_);
  }

  void start(const Setup& setup) {
    // Everything the child needs is made before fork(): after it, only async-signal-safe calls.
    output_path_ = temporary_path("stdout");
    input_path_ = temporary_path("stdin");
    std::ofstream(input_path_) << "x";
    prepare_command(setup);
    std::array<int, 2> pipe_ends{-1, -1};
    if (setup.output == Output::pipe_without_reader) {
      ASSERT_EQ(::pipe(pipe_ends.data()), 0);
      ::close(pipe_ends[0]);
    }
    std::array<int, 2> shell_ends{-1, -1};  // the test's end and the shell's
    if (setup.as_job) {
      ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, shell_ends.data()), 0);
      ::fcntl(shell_ends[1], F_SETFD, FD_CLOEXEC);  // the shell's, not the program's
      shell_ = shell_ends[0];
    }
    pid_ = ::fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      ::close(shell_ends[0]);
      run_program(setup, pipe_ends[1], shell_ends[1]);
    }
    for (const int fd : {pipe_ends[1], shell_ends[1]}) {
      if (fd >= 0) {
        ::close(fd);
      }
    }
    if (setup.as_job) {
      int job = 0;
      ASSERT_TRUE(next_report(job));
      job_ = job;
    }
  }

  // In the child: a new session whose controlling terminal is the pseudo-terminal (or none), the
  // standard streams the setup asks for, and the program.
  [[noreturn]] void run_program(const Setup& setup, int pipe_end, int shell_end) {
    ::setsid();
    const rlimit no_core_file{.rlim_cur = 0, .rlim_max = 0};  // SIGQUIT would write one
    ::setrlimit(RLIMIT_CORE, &no_core_file);
    if (setup.ignoring_hangup) {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      ::sigaction(SIGHUP, &ignore, nullptr);
    }
    if (setup.controlling_terminal) {
      ::ioctl(slave_, TIOCSCTTY, 0);
    }
    const int terminal = setup.controlling_terminal ? slave_ : ::open("/dev/null", O_RDWR);
    ::dup2(setup.input_from_file ? ::open(input_path_.c_str(), O_RDONLY) : terminal, 0);
    switch (setup.output) {
      case Output::terminal:
        ::dup2(terminal, 1);
        break;
      case Output::file:
        ::dup2(::open(output_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        break;
      case Output::full_device:
        ::dup2(::open("/dev/full", O_WRONLY), 1);
        break;
      case Output::closed:
        ::close(1);
        break;
      case Output::pipe_without_reader:
        ::dup2(pipe_end, 1);
        break;
    }
    ::dup2(terminal, 2);
    for (const int fd : {master_, slave_, terminal, pipe_end}) {
      if (fd > 2) {
        ::close(fd);
      }
    }
    if (setup.as_job) {
      act_as_shell(shell_end);
    }
    exec_program();
  }

  [[noreturn]] void exec_program() {
    if (environment_.empty()) {
      ::execv(program_.c_str(), argv_.data());
    } else {
      ::execve(program_.c_str(), argv_.data(), envp_.data());
    }
    ::_exit(127);
  }

  // In the session leader: runs the program as its foreground job, as a shell with job control
  // does. It reports the job's process ID and each of its stops to the test, takes the terminal
  // back at a stop and continues the job as the test then says, and ends as the job ended.
  [[noreturn]] void act_as_shell(int test) {
    // A shell ignores SIGTTOU, so that it can take the terminal from a job in the foreground.
    (void)::signal(SIGTTOU, SIG_IGN);
    const pid_t job = ::fork();
    if (job == 0) {
      ::setpgid(0, 0);
      ::tcsetpgrp(STDERR_FILENO, ::getpid());
      (void)::signal(SIGTTOU, SIG_DFL);
      exec_program();
    }
    ::setpgid(job, job);
    const auto report = [test](int number) {
      if (::write(test, &number, sizeof number) != sizeof number) {
        ::_exit(126);
      }
    };
    report(job);
    int status = 0;
    while (::waitpid(job, &status, WUNTRACED) == job && WIFSTOPPED(status)) {
      ::tcsetpgrp(STDERR_FILENO, ::getpgrp());
      report(WSTOPSIG(status));
      char command = 0;
      if (::read(test, &command, 1) != 1) {
        ::_exit(125);
      }
      if (command == 'f') {
        ::tcsetpgrp(STDERR_FILENO, job);
      }
      ::kill(-job, SIGCONT);
    }
    if (WIFSIGNALED(status)) {
      (void)::signal(WTERMSIG(status), SIG_DFL);
      ::kill(::getpid(), WTERMSIG(status));
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
  }

  // The null-terminated array of pointers that exec() takes.
  static std::vector<char*> pointers_to(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string& string : strings) {
      pointers.push_back(string.data());
    }
    pointers.push_back(nullptr);
    return pointers;
  }

  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;  // the program, or the session leader of the job that is the program
  pid_t job_ = -1;  // the program, when it runs as a job
  int shell_ = -1;  // the channel to the shell that runs the program as a job
  int status_ = 0;
  rusage usage_{};
  termios before_{};
  std::string program_ = NUMBER_DEMO_PATH;
  std::vector<std::string> arguments_;
  std::vector<std::string> environment_;  // empty: the test's own environment
  std::vector<char*> argv_;
  std::vector<char*> envp_;
  std::string output_path_;
  std::string input_path_;
};

// ---------------------------------------------------------------------------------------------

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

TEST(NumberDemoTest, ASequenceCutShortByTheWaitIsDroppedNotReadAsEscape) {
  Demo demo;
  ASSERT_TRUE(demo.wait_until_reading());
  demo.type("\x1b[");
  std::this_thread::sleep_for(300ms);  // far past the wait for the rest of a key
  demo.type("q");
  EXPECT_EQ(demo.exit_status(), 113);
  EXPECT_EQ(demo.left_in_terminal(), "");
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

TEST(NumberDemoTest, ASignalThatEndsTheProgramPutsTheModeBackFirst) {
  for (const bool as_job : {false, true}) {
    for (const int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
      SCOPED_TRACE(std::string(as_job ? "as a job, " : "") + ::strsignal(signal_number));
      Demo demo({.as_job = as_job});
      ASSERT_TRUE(demo.wait_until_reading());
      demo.send(signal_number);
      EXPECT_EQ(demo.ending_signal(), signal_number);
      EXPECT_TRUE(same_mode(demo.mode(), demo.mode_before()));
    }
  }
}

// Stops the program, run as a job, while it waits: SIGTSTP must put the mode back first. SIGSTOP
// cannot be caught and stops it in raw mode; a shell then puts its own mode back, as this does.
void stop_while_reading(Demo& demo, int stop) {
  ASSERT_TRUE(demo.wait_until_reading());
  demo.send(stop);
  ASSERT_EQ(demo.stop_signal(), stop);
  if (stop == SIGTSTP) {
    EXPECT_TRUE(same_mode(demo.mode(), demo.mode_before()));
  }
  demo.set_mode(demo.mode_before());
}

TEST(NumberDemoTest, AStoppedProgramLeavesTheModeAsItWasAndGoesOnInRawMode) {
  for (const int stop : {SIGTSTP, SIGSTOP}) {
    SCOPED_TRACE(::strsignal(stop));
    Demo demo({.as_job = true});
    ASSERT_NO_FATAL_FAILURE(stop_while_reading(demo, stop));
    demo.continue_in_foreground();  // SIGCONT must switch raw mode on again
    ASSERT_TRUE(demo.wait_until_reading());
    demo.type("q");
    EXPECT_EQ(demo.exit_status(), 113);
    EXPECT_EQ(demo.screen(), five_lines_on_terminal) << "the key was echoed";
  }
}

TEST(NumberDemoTest, AJobContinuedInTheBackgroundLeavesTheTerminalAloneAndEndsByASignal) {
  // As after Ctrl+Z in another program, `bg`, then `kill %1`: the terminal is the shell's while
  // the job runs in the background, and touching its mode from there would stop the job.
  for (const int stop : {SIGTSTP, SIGSTOP}) {
    SCOPED_TRACE(::strsignal(stop));
    Demo demo({.as_job = true});
    ASSERT_NO_FATAL_FAILURE(stop_while_reading(demo, stop));
    demo.continue_in_background();
    std::this_thread::sleep_for(50ms);  // for the continued job to reach its wait again
    EXPECT_TRUE(same_mode(demo.mode(), demo.mode_before()));
    demo.send(SIGTERM);
    EXPECT_EQ(demo.ending_signal(), SIGTERM);
    EXPECT_TRUE(same_mode(demo.mode(), demo.mode_before()));
  }
}

TEST(NumberDemoTest, AStopTheSystemDiscardsLeavesTheWaitInRawMode) {
  // The program leads its own session, so its process group is orphaned and SIGTSTP does not
  // stop it: the mode it put back for the stop must not stay.
  Demo demo;
  ASSERT_TRUE(demo.wait_until_reading());
  demo.send(SIGTSTP);
  std::this_thread::sleep_for(100ms);  // for the handler to run; then the wait goes on
  EXPECT_EQ(demo.mode().c_lflag & (ICANON | ECHO), 0U);
  demo.type("q");
  EXPECT_EQ(demo.exit_status(), 113);
  EXPECT_EQ(demo.screen(), five_lines_on_terminal) << "the key was echoed";
}

TEST(NumberDemoTest, SignalsThatDoNotEndTheWaitLoseNoByteOfAKey) {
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
