// The end-to-end harness: the built program, started on a new pseudo-terminal that is its
// controlling terminal, with the keys written to the master side as a keyboard would send them,
// and the terminal, its mode and what is left in its input, looked at from the slave side.

#ifndef DEMO_TESTS_PTY_HARNESS_HPP
#define DEMO_TESTS_PTY_HARNESS_HPP

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "demo/posix/raw_terminal.hpp"
#include "demo/tests/openpty.hpp"

namespace demo_test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Long enough for a loaded machine; a program that waits when it should not fails by it.
inline constexpr auto patience = 10s;

inline constexpr std::string_view five_lines = "2.34\n3.21\n5.55\n-2.34\n10.012\n";
inline constexpr std::string_view five_lines_on_terminal =
    "2.34\r\n3.21\r\n5.55\r\n-2.34\r\n10.012\r\n";

// Where standard output goes. `writes` is a socket that keeps each write(2) apart as a record
// of its own, so that output_writes() shows where each flush fell.
enum class Output : std::uint8_t {
  terminal,
  file,
  full_device,
  closed,
  pipe_without_reader,
  writes
};

// What the program runs with. The faults (Linux only) come from a shim preloaded into the
// program: see terminal_fault_shim.cpp.
struct Setup {
  std::string program = NUMBER_DEMO_PATH;
  std::vector<std::string> arguments{};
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
  tcflag_t input_flags = 0;         // input flags (c_iflag) a user set, added to the mode before
  bool core_dumps = false;          // core files allowed, written to the program's own folder
  int partial_mode_change = 0;      // the mode change whose local modes the terminal ignores
  bool unreadable_mode = false;     // the terminal's mode cannot be read
  int slow_mode_change = 0;         // the mode change that returns only 200 ms after it is made
  int untouchable_after_close = 0;  // the closes after which touching the terminal ends it (99)
  std::string read_fault{};         // how a read in raw mode fails: "eio", "eof", "segv", ...
  int refused_signal = 0;           // the signal that sigaction() refuses a handler
  int slow_signal = 0;  // the signal whose handler sigaction() installs 200 ms before returning
  cc_t erase = 0x7F;    // the terminal's erase character, which Backspace sends

  // As a job, started in the background (`&`): the shell keeps the terminal's foreground.
  bool in_background = false;
  // As a job with a second process in its process group, as the other end of a pipeline, which
  // only waits.
  bool with_partner = false;
  // Signals ignored from the start, as `trap '' SIGNAL` sets them, and blocked from the start,
  // as by a mask inherited from the parent.
  std::vector<int> ignored_signals{};
  std::vector<int> blocked_signals{};
  // The largest file the program may write, in bytes (RLIMIT_FSIZE, which `ulimit -f` sets); 0
  // for the limit the test has.
  rlim_t file_size_limit = 0;
  long signal_stack = 0;  // bytes of an alternate signal stack the program has from its start
};

inline std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The emulator that runs the programs of a cross build (CMAKE_CROSSCOMPILING_EMULATOR, its words
// separated by spaces), or none in a native build.
inline std::vector<std::string> emulator_words() {
  std::vector<std::string> words;
#if defined(NUMBER_DEMO_EMULATOR)
  const std::string_view line = NUMBER_DEMO_EMULATOR;
  for (std::size_t start = 0; start < line.size();) {
    const std::size_t end = std::min(line.find(' ', start), line.size());
    if (end > start) {
      words.emplace_back(line.substr(start, end - start));
    }
    start = end + 1;
  }
#endif
  return words;
}

// Whether `program` is built for the machine this test is built for, and so, in a cross build,
// runs under the emulator, as the test itself does; the host's own programs (/bin/sh) run as
// they are. The ELF header says: its class, byte order and machine (e_ident[4], e_ident[5] and
// e_machine, bytes 18 and 19), which qemu's user mode shows of the emulated program as
// /proc/self/exe.
inline bool runs_under_emulator(const std::string& program) {
  if (emulator_words().empty()) {
    return false;
  }
  const auto machine = [](const std::string& path) {
    std::string header(20, '\0');
    std::ifstream file(path, std::ios::binary);
    file.read(header.data(), static_cast<std::streamsize>(header.size()));
    if (!file || !header.starts_with("\x7F"
                                     "ELF")) {
      return std::string();
    }
    return header.substr(4, 2) + header.substr(18, 2);
  };
  const std::string own = machine("/proc/self/exe");
  return !own.empty() && machine(program) == own;
}

// Whether the tests' programs run under an emulator, as a cross build's do.
inline bool under_emulator() {
  return !emulator_words().empty();
}

// Whether a signal can be sent to a program that runs as the test does: always natively, but
// qemu's user mode keeps some real-time signals of the host for itself and cannot pass on the
// emulated program's highest ones (kill() fails). Tried on a child that only waits.
inline bool signal_reaches_programs(int signal_number) {
  if (!under_emulator()) {
    return true;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    for (;;) {
      ::pause();
    }
  }
  const bool sent = ::kill(child, signal_number) == 0;
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  return sent;
}

// How a shell command line names `program`: through the emulator where it runs under one.
inline std::string command_line_for(const std::string& program) {
  std::string line;
  if (runs_under_emulator(program)) {
    for (const std::string& word : emulator_words()) {
      line += word + " ";
    }
  }
  return line + program;
}

using demo::same_mode;

// The program, started on a new pseudo-terminal. The test keeps the terminal's slave side open
// so that it can look at the terminal's mode and at what is left in its input.
class Demo {
 public:
  explicit Demo(const Setup& setup = {}) {
    if (::openpty(&master_fd, &slave_fd, nullptr, nullptr, nullptr) != 0) {
      ADD_FAILURE() << "openpty failed";
      return;
    }
    // Kept from the programs of other Demo objects that run at the same time.
    for (const int fd : {master_fd, slave_fd}) {
      ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    // A mode that differs from the default in several places, so that restoring it is tested
    // on more than the defaults.
    termios mode{};
    ::tcgetattr(slave_fd, &mode);
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHOK);
    mode.c_iflag |= IMAXBEL | setup.input_flags;
    mode.c_cc[VERASE] = setup.erase;
    mode.c_cc[VMIN] = 7;
    mode.c_cc[VTIME] = 3;
    ::tcsetattr(slave_fd, TCSANOW, &mode);
    ::tcgetattr(slave_fd, &before);
    if (!setup.typed_ahead.empty()) {
      type(setup.typed_ahead);
    }
    start(setup);
  }

  ~Demo() {
    if (partner_pid > 0) {
      ::kill(partner_pid, SIGKILL);
    }
    if (program_pid > 0) {
      if (job_pid > 0) {
        ::kill(job_pid, SIGKILL);
      }
      ::kill(program_pid, SIGKILL);
      ::waitpid(program_pid, nullptr, 0);
    }
    for (const int fd : {master_fd, slave_fd, shell_channel, writes_channel}) {
      if (fd >= 0) {
        ::close(fd);
      }
    }
    if (!folder.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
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
      if (::waitpid(program_pid, &wait_status, WNOHANG) == program_pid) {
        program_pid = -1;
        ADD_FAILURE() << "the program ended before its key read";
        return false;
      }
      std::this_thread::sleep_for(1ms);
    }
    ADD_FAILURE() << "the program never switched the terminal to raw mode";
    return false;
  }

#if defined(__linux__)
  // Waits until the program has taken every signal sent to it and sleeps in a system call, such
  // as its wait for a key: whatever its handlers did, they have done. Linux's /proc tells. False
  // at once when the program has ended.
  bool wait_until_signals_taken() const {
    const std::string status_path =
        "/proc/" + std::to_string(job_pid > 0 ? job_pid : program_pid) + "/status";
    const auto deadline = Clock::now() + patience;
    while (Clock::now() < deadline) {
      bool sleeping = false;
      bool ended = true;
      bool pending = false;
      std::ifstream status(status_path);
      for (std::string line; std::getline(status, line);) {
        const std::string_view field(line);
        if (field.starts_with("State:")) {
          sleeping = field.find("(sleeping)") != std::string_view::npos;
          ended = field.find("(zombie)") != std::string_view::npos;
        } else if (field.starts_with("SigPnd:") || field.starts_with("ShdPnd:")) {
          pending = pending || field.find_first_not_of('0', field.find_first_not_of(" \t", 7)) !=
                                   std::string_view::npos;
        }
      }
      if (ended) {
        return false;
      }
      if (sleeping && !pending) {
        return true;
      }
      std::this_thread::sleep_for(1ms);
    }
    ADD_FAILURE() << "the program did not take its signals and wait";
    return false;
  }
#endif

  // Waits until the program has a handler of its own for `signal_number`, as Linux's /proc tells
  // (SigCgt, a mask of the caught signals); false when none comes within the patience.
  bool wait_until_caught(int signal_number) const {
    const std::string status_path =
        "/proc/" + std::to_string(job_pid > 0 ? job_pid : program_pid) + "/status";
    const auto deadline = Clock::now() + patience;
    while (Clock::now() < deadline) {
      std::ifstream status(status_path);
      for (std::string line; std::getline(status, line);) {
        if (line.starts_with("SigCgt:") &&
            ((std::stoull(line.substr(7), nullptr, 16) >> (signal_number - 1)) & 1U) != 0) {
          return true;
        }
      }
      std::this_thread::sleep_for(1ms);
    }
    ADD_FAILURE() << "the program never caught signal " << signal_number;
    return false;
  }

  // Sends `signal_number` to the program, as kill(1) does.
  void send(int signal_number) const {
    ASSERT_EQ(::kill(job_pid > 0 ? job_pid : program_pid, signal_number), 0);
  }

  // Changes the terminal's size, as when its window is resized: SIGWINCH for the program.
  void resize() const {
    const winsize size{.ws_row = 30, .ws_col = 100, .ws_xpixel = 0, .ws_ypixel = 0};
    ASSERT_EQ(::ioctl(master_fd, TIOCSWINSZ, &size), 0);
  }

  // The signal that stopped the program run as a job, or 0 when no stop was reported in time.
  // The shell has then taken the terminal back, as shells do.
  int stop_signal() const {
    int signal_number = 0;
    return next_report(signal_number) ? signal_number : 0;
  }

  // After a stop, has the shell continue the job as `fg` does: in the foreground again.
  void continue_in_foreground() const {
    tell_shell('f');
  }

  // After a stop, has the shell continue the job as `bg` does: in the background.
  void continue_in_background() const {
    tell_shell('b');
  }

  // Closes the terminal's master side, as when its window is closed.
  void hang_up() {
    ::close(master_fd);
    master_fd = -1;
  }

  void type(std::string_view bytes) const {
    ASSERT_EQ(::write(master_fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // The exit status, or -1 when the program was ended by a signal or did not end in time. Runs
  // side by side share one deadline, so that a fault that keeps them all waiting costs one wait.
  int exit_status(Clock::time_point deadline = Clock::now() + patience) {
    if (!wait_for_end(deadline)) {
      return -1;
    }
    if (!WIFEXITED(wait_status)) {
      ADD_FAILURE() << "the program was ended by signal " << WTERMSIG(wait_status);
      return -1;
    }
    return WEXITSTATUS(wait_status);
  }

  // Whether the program, ended by a signal, wrote a core dump.
  [[nodiscard]] bool dumped_core() const {
    return program_pid == -1 && WIFSIGNALED(wait_status) && WCOREDUMP(wait_status);
  }

  // The signal that ended the program, or 0 when it exited or did not end in time.
  int ending_signal(Clock::time_point deadline = Clock::now() + patience) {
    if (!wait_for_end(deadline)) {
      return 0;
    }
    if (!WIFSIGNALED(wait_status)) {
      ADD_FAILURE() << "the program exited with status " << WEXITSTATUS(wait_status);
      return 0;
    }
    return WTERMSIG(wait_status);
  }

  [[nodiscard]] termios mode() const {
    termios current{};
    ::tcgetattr(slave_fd, &current);
    return current;
  }

  void set_mode(const termios& mode) const {
    ::tcsetattr(slave_fd, TCSANOW, &mode);
  }

  [[nodiscard]] const termios& mode_before() const {
    return before;
  }

  // A mode of the shell's own, unlike the one the program started with, for the shell to put on
  // the terminal while the program is stopped or in the background.
  [[nodiscard]] termios shell_mode() const {
    termios mode = before;
    mode.c_lflag ^= ECHOCTL;
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    return mode;
  }

  // The processor time the program used, user and system, once it has ended.
  [[nodiscard]] std::chrono::microseconds processor_time() const {
    const auto to_duration = [](const timeval& time) {
      return std::chrono::seconds(time.tv_sec) + std::chrono::microseconds(time.tv_usec);
    };
    return to_duration(usage.ru_utime) + to_duration(usage.ru_stime);
  }

  // All the terminal has shown so far.
  [[nodiscard]] std::string screen() const {
    std::string shown;
    std::array<char, 256> chunk{};
    pollfd master{.fd = master_fd, .events = POLLIN, .revents = 0};
    while (::poll(&master, 1, 100) > 0) {
      const ssize_t count = ::read(master_fd, chunk.data(), chunk.size());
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
    ::tcsetattr(slave_fd, TCSANOW, &raw);  // makes a partial line readable too
    std::string left;
    std::array<char, 64> chunk{};
    for (ssize_t count = 0; (count = ::read(slave_fd, chunk.data(), chunk.size())) > 0;) {
      left.append(chunk.data(), static_cast<std::size_t>(count));
    }
    return left;
  }

  [[nodiscard]] std::string output_file() const {
    return read_file(output_path);
  }

  // The program's writes to standard output so far, one string each (Output::writes).
  [[nodiscard]] std::vector<std::string> output_writes() const {
    std::vector<std::string> writes;
    std::array<char, 256> record{};
    for (ssize_t count = 0;
         (count = ::recv(writes_channel, record.data(), record.size(), MSG_DONTWAIT)) > 0;) {
      writes.emplace_back(record.data(), static_cast<std::size_t>(count));
    }
    return writes;
  }

  // Whether the job's second process (Setup::with_partner) is stopped, looked at until it is or
  // the patience runs out.
  [[nodiscard]] bool partner_stopped() const {
    const std::string status = "/proc/" + std::to_string(partner_pid) + "/stat";
    const auto deadline = Clock::now() + patience;
    do {
      // pid (command) state ...: the state follows the command's closing parenthesis.
      const std::string stat = read_file(status);
      const std::size_t end = stat.rfind(')');
      if (end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'T') {
        return true;
      }
      std::this_thread::sleep_for(1ms);
    } while (Clock::now() < deadline);
    return false;
  }

 private:
  // Looks at least once, so that a run side by side whose deadline an earlier one used up still
  // finds that its program has ended.
  bool wait_for_end(Clock::time_point deadline) {
    while (program_pid > 0) {
      if (::wait4(program_pid, &wait_status, WNOHANG, &usage) == program_pid) {
        program_pid = -1;
      } else if (Clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
      } else {
        break;
      }
    }
    if (program_pid > 0) {
      ADD_FAILURE() << "the program did not end";
      return false;
    }
    return true;
  }

  // Reads the next number that the shell running the job reports: first the job's process ID,
  // then the signal of each stop.
  bool next_report(int& number) const {
    pollfd reports{.fd = shell_channel, .events = POLLIN, .revents = 0};
    const int timeout_ms = static_cast<int>(std::chrono::milliseconds(patience).count());
    if (::poll(&reports, 1, timeout_ms) != 1 ||
        ::read(shell_channel, &number, sizeof number) != sizeof number) {
      ADD_FAILURE() << "the shell reported nothing";
      return false;
    }
    return true;
  }

  void tell_shell(char command) const {
    ASSERT_EQ(::write(shell_channel, &command, 1), 1);
  }

  // The arguments and environment the program is started with: the test's own environment,
  // where the setup changes nothing.
  void prepare_command(const Setup& setup) {
    program_path = setup.program;
    arguments = {program_path};
    arguments.insert(arguments.end(), setup.arguments.begin(), setup.arguments.end());
    [[maybe_unused]] const bool emulated = runs_under_emulator(program_path);
    if (emulated) {
      const std::vector<std::string> emulator = emulator_words();
      arguments.insert(arguments.begin(), emulator.begin(), emulator.end());
      program_path = emulator.front();
    }
    environment.clear();
    // environ is a null-terminated array, of a length only its end tells.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic)
    for (char** variable = environ; *variable != nullptr; ++variable) {
      environment.emplace_back(*variable);
    }
    // The program's own handling of its faults is under test: a sanitizer's handlers, where the
    // program is built with one, must leave them to it.
    const char* sanitizer_options = std::getenv("ASAN_OPTIONS");
    set_variable("ASAN_OPTIONS",
                 std::string(sanitizer_options == nullptr ? "" : sanitizer_options) +
                     ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0");
    if (setup.with_arguments_and_locale) {
      arguments.insert(arguments.end(), {"--help", "-"});
      set_variable("LC_ALL", "de_DE.UTF-8");
      set_variable("LANG", "de_DE.UTF-8");
    }
#if defined(TERMINAL_FAULT_SHIM)
    const bool faulty = setup.partial_mode_change != 0 || setup.unreadable_mode ||
                        setup.slow_mode_change != 0 || setup.untouchable_after_close != 0 ||
                        !setup.read_fault.empty() || setup.signal_stack != 0 ||
                        setup.refused_signal != 0 || setup.slow_signal != 0;
    if (faulty) {
      // The emulator is a program of the host, which must not load the target's shim: qemu's
      // user mode puts QEMU_SET_ENV's variables in the emulated program's environment alone.
      set_variable(emulated ? "QEMU_SET_ENV" : "LD_PRELOAD",
                   emulated ? "LD_PRELOAD=" TERMINAL_FAULT_SHIM : TERMINAL_FAULT_SHIM);
      set_variable("TERMINAL_FAULT_PARTIAL_CHANGE", std::to_string(setup.partial_mode_change));
      set_variable("TERMINAL_FAULT_UNREADABLE_MODE",
                   std::to_string(static_cast<int>(setup.unreadable_mode)));
      set_variable("TERMINAL_FAULT_SLOW_CHANGE", std::to_string(setup.slow_mode_change));
      set_variable("TERMINAL_FAULT_UNTOUCHABLE_AFTER_CLOSE",
                   std::to_string(setup.untouchable_after_close));
      set_variable("TERMINAL_FAULT_READ", setup.read_fault);
      set_variable("TERMINAL_FAULT_SIGNAL_STACK", std::to_string(setup.signal_stack));
      set_variable("TERMINAL_FAULT_SIGACTION", std::to_string(setup.refused_signal));
      set_variable("TERMINAL_FAULT_SLOW_SIGACTION", std::to_string(setup.slow_signal));
    }
#endif
    argv = pointers_to(arguments);
    envp = pointers_to(environment);
  }

  void set_variable(std::string_view name, std::string_view value) {
    const std::string prefix = std::string(name) + "=";
    std::erase_if(environment,
                  [&prefix](const std::string& variable) { return variable.starts_with(prefix); });
    environment.push_back(prefix + std::string(value));
  }

  void start(const Setup& setup) {
    // Everything the child needs is made before fork(): after it, only async-signal-safe calls.
    std::string pattern = testing::TempDir() + "number_demo_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    output_path = folder + "/stdout";
    input_path = folder + "/stdin";
    std::ofstream(input_path) << "x";
    prepare_command(setup);
    std::array<int, 2> pipe_ends{-1, -1};
    if (setup.output == Output::pipe_without_reader) {
      ASSERT_EQ(::pipe(pipe_ends.data()), 0);
      ::close(pipe_ends[0]);
    }
    if (setup.output == Output::writes) {
      ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pipe_ends.data()), 0);
      ::fcntl(pipe_ends[0], F_SETFD, FD_CLOEXEC);  // the test's end
      writes_channel = pipe_ends[0];
    }
    std::array<int, 2> shell_ends{-1, -1};  // the test's end and the shell's
    if (setup.as_job) {
      ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, shell_ends.data()), 0);
      for (const int end : shell_ends) {
        ::fcntl(end, F_SETFD, FD_CLOEXEC);  // the test's and the shell's, not the program's
      }
      shell_channel = shell_ends[0];
    }
    program_pid = ::fork();
    ASSERT_GE(program_pid, 0);
    if (program_pid == 0) {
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
      job_pid = job;
    }
    if (setup.with_partner) {
      int partner = 0;
      ASSERT_TRUE(next_report(partner));
      partner_pid = partner;
    }
  }

  // In the child: a new session whose controlling terminal is the pseudo-terminal (or none), the
  // standard streams the setup asks for, and the program.
  [[noreturn]] void run_program(const Setup& setup, int pipe_end, int shell_end) {
    ::setsid();
    // Every signal at its default and none blocked, as a shell starts a command, whatever the
    // test inherited: a test started in the background by a shell without job control, for
    // one, has SIGINT and SIGQUIT ignored, which the program must leave ignored.
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
      struct sigaction default_action {};
      default_action.sa_handler = SIG_DFL;
      ::sigaction(signal_number, &default_action, nullptr);
    }
    sigset_t none{};
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!setup.as_job) {
      set_signals_at_start(setup);
    }
    // Core files, where allowed, go to the program's own folder, which is removed at the end.
    rlimit core_size{};
    ::getrlimit(RLIMIT_CORE, &core_size);
    core_size.rlim_cur = setup.core_dumps ? core_size.rlim_max : 0;
    ::setrlimit(RLIMIT_CORE, &core_size);
    if (setup.file_size_limit != 0) {
      rlimit file_size{};
      ::getrlimit(RLIMIT_FSIZE, &file_size);
      file_size.rlim_cur = setup.file_size_limit;
      ::setrlimit(RLIMIT_FSIZE, &file_size);
    }
    if (::chdir(folder.c_str()) != 0) {
      ::_exit(124);
    }
    if (setup.ignoring_hangup) {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      ::sigaction(SIGHUP, &ignore, nullptr);
    }
    if (setup.controlling_terminal) {
      ::ioctl(slave_fd, TIOCSCTTY, 0);
    }
    const int terminal = setup.controlling_terminal ? slave_fd : ::open("/dev/null", O_RDWR);
    ::dup2(setup.input_from_file ? ::open(input_path.c_str(), O_RDONLY) : terminal, 0);
    switch (setup.output) {
      case Output::terminal:
        ::dup2(terminal, 1);
        break;
      case Output::file:
        ::dup2(::open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        break;
      case Output::full_device:
        ::dup2(::open("/dev/full", O_WRONLY), 1);
        break;
      case Output::closed:
        ::close(1);
        break;
      case Output::pipe_without_reader:
      case Output::writes:
        ::dup2(pipe_end, 1);
        break;
    }
    ::dup2(terminal, 2);
    for (const int fd : {master_fd, slave_fd, terminal, pipe_end}) {
      if (fd > 2) {
        ::close(fd);
      }
    }
    if (setup.as_job) {
      act_as_shell(setup, shell_end);
    }
    exec_program();
  }

  static void set_signals_at_start(const Setup& setup) {
    for (const int signal_number : setup.ignored_signals) {
      (void)::signal(signal_number, SIG_IGN);
    }
    sigset_t blocked{};
    sigemptyset(&blocked);
    for (const int signal_number : setup.blocked_signals) {
      sigaddset(&blocked, signal_number);
    }
    ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
  }

  [[noreturn]] void exec_program() {
    ::execve(program_path.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }

  // In the session leader: runs the program as its job, in the foreground unless the setup says
  // otherwise, as a shell with job control does. It reports the job's process ID and each of its
  // stops to the test, takes the terminal back at a stop and continues the job as the test then
  // says, and ends as the job ended.
  [[noreturn]] void act_as_shell(const Setup& setup, int test) {
    // A shell ignores SIGTTOU, so that it can take the terminal from a job in the foreground.
    (void)::signal(SIGTTOU, SIG_IGN);
    const pid_t job = ::fork();
    if (job == 0) {
      ::setpgid(0, 0);
      if (!setup.in_background) {
        ::tcsetpgrp(STDERR_FILENO, ::getpid());
      }
      (void)::signal(SIGTTOU, SIG_DFL);
      set_signals_at_start(setup);
      exec_program();
    }
    ::setpgid(job, job);
    const auto report = [test](int number) {
      if (::write(test, &number, sizeof number) != sizeof number) {
        ::_exit(126);
      }
    };
    report(job);
    if (setup.with_partner) {
      const pid_t partner = ::fork();
      if (partner == 0) {
        ::setpgid(0, job);
        (void)::signal(SIGTTOU, SIG_DFL);
        for (;;) {
          ::pause();
        }
      }
      ::setpgid(partner, job);
      report(partner);
    }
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

  int master_fd = -1;
  int slave_fd = -1;
  pid_t program_pid = -1;   // the program, or the session leader of the job that is the program
  pid_t job_pid = -1;       // the program, when it runs as a job
  pid_t partner_pid = -1;   // the second process of the program's job (Setup::with_partner)
  int shell_channel = -1;   // the channel to the shell that runs the program as a job
  int writes_channel = -1;  // the test's end of the program's standard output (Output::writes)
  int wait_status = 0;
  rusage usage{};
  termios before{};
  std::string program_path;
  std::vector<std::string> arguments;
  std::vector<std::string> environment;
  std::vector<char*> argv;
  std::vector<char*> envp;
  std::string folder;  // the program's own, removed with everything in it at the end
  std::string output_path;
  std::string input_path;
};

}  // namespace demo_test

#endif  // DEMO_TESTS_PTY_HARNESS_HPP
