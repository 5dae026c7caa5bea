// A test stand-in, preloaded into the program, for a terminal that misbehaves on request, and for
// a program that fails while it reads:
// - TERMINAL_FAULT_PARTIAL_CHANGE=N: the Nth change made with tcsetattr() keeps the terminal's
//   local modes (c_lflag) as they were while it takes the rest, and still reports success, as
//   tcsetattr() does when a terminal takes any part of a change;
// - TERMINAL_FAULT_UNREADABLE_MODE=1: tcgetattr() fails, as on a device that is no terminal;
// - TERMINAL_FAULT_SLOW_CHANGE=N: the Nth change takes effect at once, but tcsetattr() returns
//   only 200 ms later, so that a signal sent meanwhile arrives during it;
// - TERMINAL_FAULT_UNTOUCHABLE_AFTER_CLOSE=N: once the program has closed /dev/tty N times,
//   opening it, reading a terminal, or reading or changing a terminal's mode ends the program at
//   once with status 99 (for a call that must not touch the terminal);
// - TERMINAL_FAULT_SIGNAL_STACK=N: the process has an alternate signal stack of N bytes from its
//   start, as a host program may have set one, right above a page that may not be accessed, so
//   that a handler that needs more faults at once instead of writing over other memory;
// - TERMINAL_FAULT_SIGACTION=N: sigaction() refuses, with EPERM, as a seccomp filter may, to give
//   signal N a handler,
//   and from then on any change of a terminal's mode ends the program at once with status 98
//   (for a program that must then leave the mode alone);
// - TERMINAL_FAULT_SLOW_SIGACTION=N: a sigaction() call that gives signal N a handler takes
//   effect at once, but returns only 200 ms later, so that a signal sent meanwhile arrives
//   while the handler is in place;
// - TERMINAL_FAULT_SIGMASK=N: the Nth change of the signal mask (pthread_sigmask() or
//   sigprocmask()) while /dev/tty is open (a sanitizer's own at the start are not counted) fails
//   with EPERM, as a seccomp filter may make it, and from then on any change of a terminal's mode
//   ends the program at once with status 98;
// - TERMINAL_FAULT_SIGALTSTACK=N: the same for the Nth change of the alternate signal stack
//   (sigaltstack()), which fails with ENOMEM;
// - TERMINAL_FAULT_TAKEN_INPUT=N: the Nth wait (poll() or select()) that finds input on the
//   terminal returns only once another reader has taken it: the shim reads it all first, as
//   a second process reading the same terminal may;
// - TERMINAL_FAULT_READ=...: a read() of a terminal in raw mode (line editing off) fails:
//   "eio" and "eof" return an I/O error or end of file, as a terminal that has gone does;
//   "segv", "stack" (an overflow of the stack), "bus", "fpe", "ill", "trap", "abrt", "xfsz", "sys"
//   and "xcpu" make the process itself fault, with a real bad access, instruction, abort or
//   exceeded limit (for "xcpu", a limit of processor time set before the program starts, and
//   a read that uses the processor until the limit sends its signal).

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string_view>

namespace {

template <typename Function>
Function next_definition(const char* name) {
  // dlsym() hands out every symbol as void*; a cast is the only way back to the function.
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));  // NOLINT(*reinterpret-cast)
}

// Takes the result of a call that the shim makes for its effect alone: a word written just before
// _exit(), or a step towards a fault, whose failure shows as the fault missing. glibc asks that the
// results of write() and ftruncate() be used when _FORTIFY_SOURCE is on, as in the distribution's
// build, and g++ does not take a cast to void as a use.
template <typename Result>
void ignore_result(Result /*result*/) {
}

long number_setting(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? 0 : std::strtol(value, nullptr, 10);
}

std::string_view text_setting(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

// Read once, as the shim is loaded: the functions below also run inside signal handlers.
struct Settings {
  long partial_change = number_setting("TERMINAL_FAULT_PARTIAL_CHANGE");
  bool unreadable_mode = number_setting("TERMINAL_FAULT_UNREADABLE_MODE") != 0;
  long slow_change = number_setting("TERMINAL_FAULT_SLOW_CHANGE");
  long untouchable_after_close = number_setting("TERMINAL_FAULT_UNTOUCHABLE_AFTER_CLOSE");
  std::string_view read_fault = text_setting("TERMINAL_FAULT_READ");
  long refused_signal = number_setting("TERMINAL_FAULT_SIGACTION");
  long slow_signal = number_setting("TERMINAL_FAULT_SLOW_SIGACTION");
  long refused_mask_change = number_setting("TERMINAL_FAULT_SIGMASK");
  long refused_stack_change = number_setting("TERMINAL_FAULT_SIGALTSTACK");
  long taken_input = number_setting("TERMINAL_FAULT_TAKEN_INPUT");
};

const Settings settings;

// Sets the alternate signal stack TERMINAL_FAULT_SIGNAL_STACK asks for, if any. Returns true, for
// the constant below, whose initialisation makes it run as the shim is loaded.
bool set_signal_stack(long size) {
  if (size <= 0) {
    return true;
  }
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const auto bytes = static_cast<std::size_t>(size);
  const std::size_t pages = (bytes + page - 1) / page;
  void* mapping = ::mmap(nullptr, (pages + 1) * page, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED || ::mprotect(mapping, page, PROT_NONE) != 0) {
    std::abort();
  }
  stack_t stack{};
  // The guard page lies below the stack: mmap() hands out bytes, which only arithmetic divides.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic)
  stack.ss_sp = static_cast<std::byte*>(mapping) + page;
  stack.ss_size = bytes;
  using SigAltStack = int (*)(const stack_t*, stack_t*);
  if (next_definition<SigAltStack>("sigaltstack")(&stack, nullptr) != 0) {
    std::abort();  // a test asked for a stack this system does not take
  }
  return true;
}

// Before the program's main(), as a host program would set its stack.
const bool signal_stack_set = set_signal_stack(number_setting("TERMINAL_FAULT_SIGNAL_STACK"));

using Open = int (*)(const char*, int, ...);
using Close = int (*)(int);
using Read = ssize_t (*)(int, void*, size_t);
using TcGetAttr = int (*)(int, termios*);
using TcSetAttr = int (*)(int, int, const termios*);
using SigAction = int (*)(int, const struct sigaction*, struct sigaction*);
using SigMask = int (*)(int, const sigset_t*, sigset_t*);
using SigAltStack = int (*)(const stack_t*, stack_t*);
using Poll = int (*)(pollfd*, nfds_t, int);
using Select = int (*)(int, fd_set*, fd_set*, fd_set*, timeval*);

// The C library's own definitions, looked up at the first call, which the program makes before
// it installs any signal handler.
int real_open(const char* path, int flags, mode_t mode) {
  static const auto real = next_definition<Open>("open");
  return real(path, flags, mode);
}

int real_close(int fd) {
  static const auto real = next_definition<Close>("close");
  return real(fd);
}

ssize_t real_read(int fd, void* buffer, size_t size) {
  static const auto real = next_definition<Read>("read");
  return real(fd, buffer, size);
}

int real_tcgetattr(int fd, termios* mode) {
  static const auto real = next_definition<TcGetAttr>("tcgetattr");
  return real(fd, mode);
}

int real_tcsetattr(int fd, int action, const termios* mode) {
  static const auto real = next_definition<TcSetAttr>("tcsetattr");
  return real(fd, action, mode);
}

int real_sigaction(int signal_number, const struct sigaction* action, struct sigaction* before) {
  static const auto real = next_definition<SigAction>("sigaction");
  return real(signal_number, action, before);
}

// Whether sigaction(), a change of the signal mask or of the alternate stack has been refused,
// after which the mode must not change.
volatile bool handler_refused = false;

// Changes of the signal mask and of the alternate stack made so far.
volatile long mask_changes = 0;
volatile long stack_changes = 0;

// Waits that found input on the terminal so far.
volatile long input_found = 0;

// Changes made so far; a signal handler may make one in the middle of another.
volatile long changes = 0;

int terminal = -1;  // the descriptor of /dev/tty while the program has it open
long terminal_closes = 0;

// Ends the program, with a word on the terminal, if it may no longer touch the terminal.
void check_terminal_may_be_touched() {
  if (settings.untouchable_after_close != 0 &&
      terminal_closes >= settings.untouchable_after_close) {
    constexpr std::string_view message = "terminal_fault_shim: the terminal was touched again\n";
    ignore_result(::write(STDERR_FILENO, message.data(), message.size()));
    ::_exit(99);
  }
}

// Sleeps for `milliseconds` in all, whatever signal handlers run in between.
void sleep_through_signals(long milliseconds) {
  timespec left{.tv_sec = milliseconds / 1000, .tv_nsec = (milliseconds % 1000) * 1000000};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// ---------------------------------------------------------------------------------------------
// Faults of the process itself: each is the real event the system reports by its signal.

// SIGSEGV: a write to a page that may not be accessed.
void write_to_inaccessible_page() {
  void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  *static_cast<volatile char*>(page) = 1;
}

// SIGSEGV too: a recursion without end, which runs into the guard page below the stack. The
// frame is used after the call, so that the call cannot become a jump.
volatile bool recursing = true;

[[gnu::noinline]] int recurse_without_end(int depth) {
  std::array<volatile char, 4096> frame{};
  frame.at(0) = static_cast<char>(depth);
  return recursing ? recurse_without_end(depth + 1) + frame.at(0) : 0;
}

// SIGBUS: a read of a mapped file's page that lies past the file's end.
void read_past_end_of_mapped_file() {
  const int file = ::memfd_create("terminal_fault_shim", 0);
  ignore_result(::ftruncate(file, 4096));
  void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, file, 0);
  ignore_result(::ftruncate(file, 0));
  (void)*static_cast<volatile char*>(page);
}

// SIGXFSZ: a write beyond the file size limit.
void write_beyond_file_size_limit() {
  const rlimit no_size{.rlim_cur = 0, .rlim_max = RLIM_INFINITY};
  (void)::setrlimit(RLIMIT_FSIZE, &no_size);
  const int file = ::memfd_create("terminal_fault_shim", 0);
  const char byte = 0;
  ignore_result(::write(file, &byte, 1));
}

// SIGSYS: a system call that a seccomp filter forbids, trapping it.
void make_forbidden_system_call() {
  std::array filter = {
      sock_filter BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      sock_filter BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getppid, 0, 1),
      sock_filter BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
      sock_filter BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{.len = static_cast<unsigned short>(filter.size()),
                           .filter = filter.data()};
  (void)::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
  (void)::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program);
  (void)::syscall(SYS_getppid);
}

// SIGXCPU: processor time beyond its limit, of one second, which is set as the shim is loaded,
// as `ulimit -t 1` sets it for a program before it starts.
bool limit_processor_time(std::string_view kind) {
  if (kind == "xcpu") {
    const rlimit one_second{.rlim_cur = 1, .rlim_max = RLIM_INFINITY};
    (void)::setrlimit(RLIMIT_CPU, &one_second);
  }
  return true;
}

const bool processor_time_limited = limit_processor_time(settings.read_fault);

// Spins until the limit sends SIGXCPU: a handler takes it during the spin, and a program that
// holds it off finds it pending and goes on to its wait with it.
void use_processor_beyond_limit() {
  volatile std::uint64_t spins = 0;
  for (;;) {
    spins = spins + 1;
    sigset_t pending{};
    if (spins % (std::uint64_t{1} << 20) == 0 && ::sigpending(&pending) == 0 &&
        sigismember(&pending, SIGXCPU) == 1) {
      return;
    }
  }
}

// Returns false for a kind of fault it does not know or cannot make here.
bool fault(std::string_view kind) {
  if (kind == "segv") {
    write_to_inaccessible_page();
  } else if (kind == "stack") {
    (void)recurse_without_end(0);
  } else if (kind == "bus") {
    read_past_end_of_mapped_file();
  } else if (kind == "abrt") {
    std::abort();
  } else if (kind == "xfsz") {
    write_beyond_file_size_limit();
  } else if (kind == "sys") {
    make_forbidden_system_call();
  } else if (kind == "xcpu") {
    use_processor_beyond_limit();
#if defined(__x86_64__)
  } else if (kind == "fpe") {
    asm volatile("xorl %%ecx, %%ecx\n\tmovl $1, %%eax\n\tcltd\n\tidivl %%ecx" ::
                     : "eax", "ecx",
                       "edx");  // an integer division by zero
  } else if (kind == "ill") {
    asm volatile("ud2");  // an undefined instruction
  } else if (kind == "trap") {
    asm volatile("int3");  // a breakpoint
#endif
  } else {
    return false;
  }
  return true;
}

}  // namespace

// The C library declares these with reserved parameter names, which a definition cannot use.
// NOLINTBEGIN(*inconsistent-declaration-parameter-name)

extern "C" int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
    // The mode is passed only with these flags, and only va_arg can read it.
    // NOLINTBEGIN(cppcoreguidelines-pro-bounds-array-to-pointer-decay)
    std::va_list arguments;
    va_start(arguments, flags);
    mode = va_arg(arguments, mode_t);
    va_end(arguments);
    // NOLINTEND(cppcoreguidelines-pro-bounds-array-to-pointer-decay)
  }
  if (std::string_view(path) != "/dev/tty") {
    return real_open(path, flags, mode);
  }
  check_terminal_may_be_touched();
  terminal = real_open(path, flags, mode);
  return terminal;
}

extern "C" int close(int fd) {
  if (fd == terminal && fd >= 0) {
    terminal = -1;
    ++terminal_closes;
  }
  return real_close(fd);
}

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
  termios mode{};
  if (real_tcgetattr(fd, &mode) != 0) {
    return real_read(fd, buffer, size);  // not a terminal
  }
  check_terminal_may_be_touched();
  const std::string_view kind = settings.read_fault;
  if ((mode.c_lflag & ICANON) == 0 && !kind.empty()) {
    if (kind == "eio") {
      errno = EIO;
      return -1;
    }
    if (kind == "eof") {
      return 0;
    }
    if (!fault(kind)) {
      std::abort();  // a test asked for a fault this shim cannot make
    }
  }
  return real_read(fd, buffer, size);
}

extern "C" int tcgetattr(int fd, termios* mode) {
  check_terminal_may_be_touched();
  if (settings.unreadable_mode) {
    errno = ENOTTY;
    return -1;
  }
  return real_tcgetattr(fd, mode);
}

extern "C" int tcsetattr(int fd, int action, const termios* mode) {
  check_terminal_may_be_touched();
  if (handler_refused) {
    constexpr std::string_view message =
        "terminal_fault_shim: the mode changed after a signal could not be taken\n";
    ignore_result(::write(STDERR_FILENO, message.data(), message.size()));
    ::_exit(98);
  }
  changes = changes + 1;
  const long change = changes;
  termios taken = *mode;
  termios current{};
  if (change == settings.partial_change && real_tcgetattr(fd, &current) == 0) {
    taken.c_lflag = current.c_lflag;
  }
  const int result = real_tcsetattr(fd, action, &taken);
  if (change == settings.slow_change) {
    sleep_through_signals(200);
  }
  return result;
}

extern "C" int sigaction(int signal_number, const struct sigaction* action,
                         struct sigaction* before) {
  if (signal_number == settings.refused_signal && action != nullptr &&
      action->sa_handler != SIG_DFL && action->sa_handler != SIG_IGN) {
    handler_refused = true;
    errno = EPERM;
    return -1;
  }
  const int result = real_sigaction(signal_number, action, before);
  if (signal_number == settings.slow_signal && action != nullptr && action->sa_handler != SIG_DFL &&
      action->sa_handler != SIG_IGN) {
    sleep_through_signals(200);
  }
  return result;
}

namespace {

// Counts a change made while the terminal is open, and refuses it with `error` when it is the one
// `refused` names.
bool refuse_change(volatile long& count, long refused, int error) {
  if (terminal < 0) {
    return false;
  }
  count = count + 1;
  if (count != refused) {
    return false;
  }
  handler_refused = true;
  errno = error;
  return true;
}

// Looked up at the first call, which the program makes before any handler of its own runs: the
// handlers call them too, where dlsym() may not be called.
int real_pthread_sigmask(int how, const sigset_t* set, sigset_t* before) {
  static const auto real = next_definition<SigMask>("pthread_sigmask");
  return real(how, set, before);
}

int real_sigprocmask(int how, const sigset_t* set, sigset_t* before) {
  static const auto real = next_definition<SigMask>("sigprocmask");
  return real(how, set, before);
}

// As another reader of the terminal does once the wait has seen its input: takes all of it.
void take_input_first() {
  input_found = input_found + 1;
  if (input_found != settings.taken_input) {
    return;
  }
  int waiting = 0;
  std::array<char, 256> taken{};
  while (::ioctl(terminal, FIONREAD, &waiting) == 0 && waiting > 0) {
    ignore_result(real_read(terminal, taken.data(),
                            std::min(taken.size(), static_cast<std::size_t>(waiting))));
  }
}

}  // namespace

extern "C" int pthread_sigmask(int how, const sigset_t* set, sigset_t* before) {
  if (set != nullptr && refuse_change(mask_changes, settings.refused_mask_change, EPERM)) {
    return EPERM;  // pthread_sigmask() returns the error
  }
  return real_pthread_sigmask(how, set, before);
}

extern "C" int sigprocmask(int how, const sigset_t* set, sigset_t* before) {
  if (set != nullptr && refuse_change(mask_changes, settings.refused_mask_change, EPERM)) {
    return -1;
  }
  return real_sigprocmask(how, set, before);
}

extern "C" int sigaltstack(const stack_t* stack, stack_t* before) {
  static const auto real = next_definition<SigAltStack>("sigaltstack");
  if (stack != nullptr && refuse_change(stack_changes, settings.refused_stack_change, ENOMEM)) {
    return -1;
  }
  return real(stack, before);
}

extern "C" int poll(pollfd* fds, nfds_t count, int timeout_ms) {
  static const auto real = next_definition<Poll>("poll");
  const int ready = real(fds, count, timeout_ms);
  for (nfds_t index = 0; ready > 0 && terminal >= 0 && index < count; ++index) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic)
    if (fds[index].fd == terminal && (fds[index].revents & POLLIN) != 0) {
      take_input_first();
    }
  }
  return ready;
}

extern "C" int select(int count, fd_set* readable, fd_set* writable, fd_set* failed,
                      timeval* timeout) {
  static const auto real = next_definition<Select>("select");
  const int ready = real(count, readable, writable, failed, timeout);
  if (ready > 0 && terminal >= 0 && readable != nullptr && FD_ISSET(terminal, readable)) {
    take_input_first();
  }
  return ready;
}

// NOLINTEND(*inconsistent-declaration-parameter-name)
