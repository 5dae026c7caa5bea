#include "demo/posix/terminal_signals.hpp"

#include <unistd.h>
#if defined(__linux__)
#include <sys/signalfd.h>
#endif
#if __has_include(<sys/auxv.h>)
#include <sys/auxv.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace demo {
namespace {

// ---------------------------------------------------------------------------------------------
// Which signals are watched, and why

// What a signal does to a process that neither handles nor ignores it.
enum class Default : std::uint8_t {
  ends,       // ends the process, with or without a core dump
  stops,      // stops it until a SIGCONT
  continues,  // continues it if it was stopped
};

struct Watch {
  int signal_number;
  Default action;
};

// Every signal a process can catch whose default action ends, stops or continues it, by the
// default actions of POSIX's <signal.h>, with the ones a system adds where it defines them.
// Not here: SIGKILL and SIGSTOP, which no process can catch; SIGCHLD, SIGURG and SIGWINCH,
// whose default is to do nothing, so that they never end the wait. The real-time signals,
// which end the process by default, are added when the watch starts: their numbers are known
// only at run time.
constexpr std::array watches = {
    // Requests to end the process, from a user, the terminal, a timer or another process.
    Watch{SIGHUP, Default::ends},     // the terminal hung up
    Watch{SIGINT, Default::ends},     // an interrupt (from kill: Ctrl+C is a key here)
    Watch{SIGTERM, Default::ends},    // a request to end
    Watch{SIGPIPE, Default::ends},    // a write to a pipe that nobody reads
    Watch{SIGALRM, Default::ends},    // a real-time timer ran out
    Watch{SIGVTALRM, Default::ends},  // a timer of the process's own processor time ran out
    Watch{SIGPROF, Default::ends},    // a profiling timer ran out
    Watch{SIGUSR1, Default::ends},    // for the user to use
    Watch{SIGUSR2, Default::ends},    // for the user to use
#if defined(SIGPOLL)
    Watch{SIGPOLL, Default::ends},  // an event on a device being polled
#endif
#if defined(__linux__)
    Watch{SIGSTKFLT, Default::ends},  // a coprocessor's stack fault (Linux: unused)
    Watch{SIGPWR, Default::ends},     // a power failure (Linux; elsewhere it does nothing)
#endif
    // Requests to end the process with a core dump.
    Watch{SIGQUIT, Default::ends},  // a quit (from kill: Ctrl+\ is a key here)
    Watch{SIGXCPU, Default::ends},  // over the processor time limit
    Watch{SIGXFSZ, Default::ends},  // over the file size limit
    // Faults of the program itself, which end it with a core dump.
    Watch{SIGABRT, Default::ends},  // abort()
    Watch{SIGSEGV, Default::ends},  // an access to memory that may not be accessed
    Watch{SIGBUS, Default::ends},   // an access to memory that is not there: past a file's end
    Watch{SIGFPE, Default::ends},   // an arithmetic fault, such as an integer division by zero
    Watch{SIGILL, Default::ends},   // an illegal instruction
    Watch{SIGTRAP, Default::ends},  // a breakpoint or trace trap
    Watch{SIGSYS, Default::ends},   // a bad system call
#if defined(SIGEMT)
    Watch{SIGEMT, Default::ends},  // an emulator trap
#endif
    // Job control: the stops a process can catch, and the continue after any stop.
    Watch{SIGTSTP, Default::stops},      // a stop request (from kill: Ctrl+Z is a key here)
    Watch{SIGTTIN, Default::stops},      // a read of the terminal from the background
    Watch{SIGTTOU, Default::stops},      // a change of the terminal from the background
    Watch{SIGCONT, Default::continues},  // going on after a stop, also one by SIGSTOP
};

// Each signal once: a second entry would take the watch's own handler for the one to put back.
constexpr bool each_signal_once() {
  for (std::size_t i = 0; i < watches.size(); ++i) {
    for (std::size_t j = i + 1; j < watches.size(); ++j) {
      if (watches.at(i).signal_number == watches.at(j).signal_number) {
        return false;
      }
    }
  }
  return true;
}
static_assert(each_signal_once());

// What `signal_number` does by default: a real-time signal ends the process.
Default default_of(int signal_number) noexcept {
  for (const Watch& watch : watches) {
    if (watch.signal_number == signal_number) {
      return watch.action;
    }
  }
  return Default::ends;
}

#if defined(__linux__)
// The faults of the program's own, which come from the instruction it runs and cannot wait for
// the wait: a handler takes them wherever they happen.
constexpr std::array own_faults = {
    SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS,
#if defined(SIGEMT)
    SIGEMT,
#endif
};

// The signals that can wait for the wait, less those the process had blocked: every watched one
// but the faults. On Linux that is every signal there is but the faults and those that are not
// watched (SIGKILL and SIGSTOP, which cannot be caught, and SIGCHLD, SIGURG and SIGWINCH, which
// do nothing by default), and those the C library keeps for itself, which sigfillset() leaves
// out. SIGXCPU waits too: it comes when the process has used its processor time, which a key
// read, waiting, does not use.
sigset_t signals_that_can_wait(const sigset_t& blocked) noexcept {
  sigset_t set{};
  (void)::sigfillset(&set);
  for (const int signal_number : own_faults) {
    (void)::sigdelset(&set, signal_number);
  }
  for (const int signal_number : {SIGKILL, SIGSTOP, SIGCHLD, SIGURG, SIGWINCH}) {
    (void)::sigdelset(&set, signal_number);
  }
  if (sigisemptyset(&blocked) == 0) {
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
      if (sigismember(&blocked, signal_number) == 1) {
        (void)::sigdelset(&set, signal_number);
      }
    }
  }
  return set;
}
#endif

// ---------------------------------------------------------------------------------------------
// What the handlers know

// The terminal and its two modes are written only while no handler is installed, and only read
// by the handlers. raw_wanted changes while they are installed, so it is a sig_atomic_t.
struct WatchedTerminal {
  int fd = -1;
  termios previous{};
  termios raw{};
};

WatchedTerminal watched;
volatile std::sig_atomic_t raw_wanted = 0;

// A stack for the handlers of their own: a fault that comes from running out of stack, as a
// runaway recursion does, finds no room on the stack it overflowed to run a handler, and the
// system would end the process with the terminal still raw. 64 KiB is several times what the
// system needs for a signal frame with the largest register sets, and the handlers' own calls.
alignas(std::max_align_t) std::array<std::byte, std::size_t{64} * 1024> handler_stack;

// The least alternate stack the handlers can run on: the system's signal frame, which holds the
// processor's registers and so grows with its register sets (3376 bytes with AVX-512, where
// MINSIGSTKSZ says 2048), and the handlers' own calls. A handler's first call of a function of a
// shared library goes through the dynamic loader, which saves the registers on the stack once
// more: measured with a frame of 3376 bytes, the stop handler needs 6500. Twice the frame and
// 2 KiB, then. On a stack too small for the frame the system cannot run a handler at all, and
// ends the process by SIGSEGV with the terminal still raw.
std::size_t least_handler_stack() noexcept {
  std::size_t frame = 0;
#if defined(_SC_MINSIGSTKSZ)
  if (const long size = ::sysconf(_SC_MINSIGSTKSZ); size > 0) {
    frame = static_cast<std::size_t>(size);
  }
#endif
#if defined(AT_MINSIGSTKSZ)
  if (frame == 0) {
    frame = ::getauxval(AT_MINSIGSTKSZ);
  }
#endif
  if (frame == 0) {
    // A system that does not say: its own constant, but no less than x86's largest frame where
    // Linux does not say (AVX-512, 3376 bytes: AT_MINSIGSTKSZ came before larger ones).
    frame = std::max(static_cast<std::size_t>(MINSIGSTKSZ), std::size_t{4096});
  }
  return 2 * frame + std::size_t{2048};
}

// ---------------------------------------------------------------------------------------------
// The handlers: async-signal-safe calls only (tcgetpgrp, getpgrp, tcsetattr, sigaction,
// sigemptyset, sigfillset, sigaddset, sigprocmask, raise).

// Each handler runs with every signal blocked, so that no other handler, the watch's or the
// process's own, cuts into its change of mode. SA_RESTART: an interrupted read() goes on by
// itself. SA_ONSTACK: on the alternate signal stack.
struct sigaction watching_action(void (*handler)(int)) noexcept {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART | SA_ONSTACK;
  (void)::sigfillset(&action.sa_mask);
  return action;
}

void set_default_action(int signal_number) noexcept {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  (void)::sigemptyset(&default_action.sa_mask);
  (void)::sigaction(signal_number, &default_action, nullptr);
}

// Lets `signal_number`, which is pending, through the mask for as long as its action takes: the
// process ends, stops until a SIGCONT, or runs its handler, before the call returns.
void let_through(int signal_number) noexcept {
  sigset_t one{};
  (void)::sigemptyset(&one);
  (void)::sigaddset(&one, signal_number);
  (void)::sigprocmask(SIG_UNBLOCK, &one, nullptr);
  (void)::sigprocmask(SIG_BLOCK, &one, nullptr);
}

// Whether a shell has put this process in the background, where the terminal is another job's:
// its mode is that job's to set, and changing it from here would stop this process by SIGTTOU,
// or, with SIGTTOU blocked as in a handler, overwrite the foreground job's mode.
bool in_background() noexcept {
  const pid_t foreground = ::tcgetpgrp(watched.fd);
  return foreground != -1 && foreground != ::getpgrp();
}

void put_previous_mode_back() noexcept {
  if (!in_background()) {
    (void)::tcsetattr(watched.fd, TCSANOW, &watched.previous);
  }
}

// Back in the foreground, as after `fg`; in the background the shell's SIGCONT of a later `fg`
// does it.
void switch_raw_mode_on_again() noexcept {
  if (raw_wanted != 0 && !in_background()) {
    (void)::tcsetattr(watched.fd, TCSANOW, &watched.raw);
  }
}

extern "C" {

// Every signal whose default action ends the process.
void restore_then_end(int signal_number) {
  // The order in which pending signals are delivered is not specified: a SIGCONT waiting behind
  // this one must not switch raw mode on again before the process ends.
  raw_wanted = 0;
  put_previous_mode_back();
  set_default_action(signal_number);
  // The signal is blocked while its handler runs: raised again, with its default action in
  // place, it ends the process the moment this returns. So does a fault (SIGSEGV and the like),
  // whose instruction would otherwise run again, and fault again, to the same end.
  (void)::raise(signal_number);
}

// SIGTSTP, SIGTTIN and SIGTTOU.
void restore_then_stop(int signal_number) {
  const int saved_errno = errno;
  put_previous_mode_back();
  set_default_action(signal_number);
  (void)::raise(signal_number);
  let_through(signal_number);  // the process stops here, until SIGCONT
  const struct sigaction again = watching_action(restore_then_stop);
  (void)::sigaction(signal_number, &again, nullptr);
  // Going on, after a SIGCONT, or at once in an orphaned process group, where the system
  // discards the stop: either way the wait goes on in raw mode.
  switch_raw_mode_on_again();
  errno = saved_errno;
}

// SIGCONT, which also follows a stop by SIGSTOP, whose handling cannot be changed.
void resume_raw_mode(int /*signal_number*/) {
  const int saved_errno = errno;
  switch_raw_mode_on_again();
  errno = saved_errno;
}

}  // extern "C"

// The watch's action for each kind of signal, by its default action.
struct WatchingActions {
  struct sigaction ends = watching_action(restore_then_end);
  struct sigaction stops = watching_action(restore_then_stop);
  struct sigaction continues = watching_action(resume_raw_mode);

  [[nodiscard]] const struct sigaction& for_signals_that(Default action) const noexcept {
    switch (action) {
      case Default::ends:
        return ends;
      case Default::stops:
        return stops;
      case Default::continues:
        return continues;
    }
    return ends;
  }
};

bool at_default(const struct sigaction& action) noexcept {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_DFL;
}

bool ignored(const struct sigaction& action) noexcept {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

// Whether the watch may take over `signal_number` from `current`: the default action only, as
// the process's own handling or ignoring stays as it is; SIGCONT also when ignored, since an
// ignored SIGCONT still continues the process.
bool may_take(int signal_number, const struct sigaction& current) noexcept {
  return at_default(current) || (signal_number == SIGCONT && ignored(current));
}

// ---------------------------------------------------------------------------------------------
// The signals that wait for the wait, in ordinary code

// Ends the process by `signal_number`, at its default action, with the previous mode back.
void end_by(int signal_number) noexcept {
  raw_wanted = 0;
  put_previous_mode_back();
  (void)::raise(signal_number);
  let_through(signal_number);
}

// Who a stop that the watch makes is sent to: the process alone, as the signal that arrived for
// it, or its whole process group, as the system stops a background job.
enum class StopOf : std::uint8_t { process, job };

// Stops the process by `signal_number`, at its default action, with the previous mode back,
// and goes on in raw mode once it is continued. A stop pending discards a SIGCONT pending before
// it, and the continue that ends the stop leaves one pending: true when it was stopped, false
// when the system discarded the stop, as for an orphaned process group.
bool stop_by(int signal_number, StopOf stopped) noexcept {
  put_previous_mode_back();
  (void)(stopped == StopOf::job ? ::kill(0, signal_number) : ::raise(signal_number));
  let_through(signal_number);
  switch_raw_mode_on_again();
  return continue_pending();
}

// The next signal that has arrived at `events`, or 0 when none has.
int next_arrived(int events) noexcept {
#if defined(__linux__)
  signalfd_siginfo arrived{};
  if (events >= 0 && ::read(events, &arrived, sizeof arrived) == sizeof arrived) {
    return static_cast<int>(arrived.ssi_signo);
  }
#else
  (void)events;
#endif
  return 0;
}

}  // namespace

bool stops_the_process(int stop, const sigset_t& mask) noexcept {
  struct sigaction action {};
  return sigismember(&mask, stop) == 0 && ::sigaction(stop, nullptr, &action) == 0 &&
         at_default(action);
}

bool continue_pending() noexcept {
  sigset_t pending{};
  return ::sigpending(&pending) == 0 && sigismember(&pending, SIGCONT) == 1;
}

// previous_actions is written by the system, signal by signal, as the watch takes them.
// NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init)
TerminalSignals::TerminalSignals(int fd, const termios& previous, const termios& raw) noexcept {
  watched = {.fd = fd, .previous = previous, .raw = raw};
  // The handlers get a stack of their own while the watch lasts, unless the process has one
  // large enough, which serves as well and is put back at once.
  stack_t own{};
  own.ss_sp = handler_stack.data();
  own.ss_size = handler_stack.size();
  own_stack = ::sigaltstack(&own, &previous_stack) == 0;
  if (own_stack && (previous_stack.ss_flags & SS_DISABLE) == 0 &&
      previous_stack.ss_size >= least_handler_stack()) {
    (void)::sigaltstack(&previous_stack, nullptr);
    own_stack = false;
  }
  // A signal is taken by one call that installs the watch's action and hands back the one it
  // replaces, which goes back at once where the watch may not take it. Every signal is blocked
  // meanwhile, so that one the process ignores or handles, arriving in between, waits and then
  // meets the process's own action, not the watch's.
  sigset_t every_signal{};
  (void)::sigfillset(&every_signal);
  (void)::sigprocmask(SIG_BLOCK, &every_signal, &previous_mask);
  sigset_t wait_mask = previous_mask;
  bool all_taken = true;
  if constexpr (signals_as_events) {
#if defined(__linux__)
    const struct sigaction ends = watching_action(restore_then_end);
    for (const int signal_number : own_faults) {
      all_taken = all_taken && take(signal_number, ends);
    }
    const sigset_t can_wait = signals_that_can_wait(previous_mask);
    if (all_taken) {
      signal_events = ::signalfd(-1, &can_wait, SFD_NONBLOCK | SFD_CLOEXEC);
    }
    (void)::sigorset(&wait_mask, &previous_mask, &can_wait);
#endif
    watching = all_taken && signal_events >= 0;
  } else {
    const WatchingActions actions;
    for (const Watch& watch : watches) {
      all_taken = all_taken && take(watch.signal_number, actions.for_signals_that(watch.action));
    }
    const int last_real_time = SIGRTMAX;
    for (int signal_number = SIGRTMIN; all_taken && signal_number <= last_real_time;
         ++signal_number) {
      all_taken = take(signal_number, actions.ends);  // every real-time signal ends by default
    }
    watching = all_taken;
  }
  // Still with every signal blocked: no handler sees the watch half made or half undone.
  if (watching) {
    raw_wanted = 1;
  } else {
    give_back_actions();
    wait_mask = previous_mask;
    if (own_stack) {
      (void)::sigaltstack(&previous_stack, nullptr);
      own_stack = false;
    }
  }
  (void)::sigprocmask(SIG_SETMASK, &wait_mask, nullptr);
}

bool TerminalSignals::take(int signal_number, const struct sigaction& watching_action) noexcept {
  const auto index = static_cast<std::size_t>(signal_number);
  struct sigaction& before = previous_actions.at(index);
  if (::sigaction(signal_number, &watching_action, &before) != 0) {
    return false;
  }
  if (may_take(signal_number, before)) {
    taken.at(taken_count++) = signal_number;
  } else {
    (void)::sigaction(signal_number, &before, nullptr);
  }
  return true;
}

void TerminalSignals::give_back_actions() noexcept {
  for (; taken_count > 0; --taken_count) {
    const int signal_number = taken.at(taken_count - 1);
    (void)::sigaction(signal_number, &previous_actions.at(static_cast<std::size_t>(signal_number)),
                      nullptr);
  }
}

void TerminalSignals::take_arrived() const noexcept {
  const int signal_number = next_arrived(signal_events);
  struct sigaction action {};
  if (signal_number == 0 || ::sigaction(signal_number, nullptr, &action) != 0) {
    return;
  }
  if (!at_default(action) && !ignored(action)) {
    // The process's own handler, which sees the signal as raised by the process itself.
    (void)::raise(signal_number);
    let_through(signal_number);
  }
  if (signal_number == SIGCONT) {
    switch_raw_mode_on_again();  // an ignored SIGCONT still continues the process
  } else if (at_default(action)) {
    if (default_of(signal_number) == Default::ends) {
      end_by(signal_number);
    } else {
      (void)stop_by(signal_number, StopOf::process);
    }
  }
}

bool TerminalSignals::stopped_for_background_read() const noexcept {
  return signal_events >= 0 && in_background() && stops_the_process(SIGTTIN, previous_mask) &&
         stop_by(SIGTTIN, StopOf::job);
}

// Not static: it acts on the one watch there is, which this object owns.
// NOLINTNEXTLINE(readability-convert-member-functions-to-static)
void TerminalSignals::leave_raw_mode() noexcept {
  raw_wanted = 0;
}

TerminalSignals::~TerminalSignals() {
  raw_wanted = 0;
  if (!watching) {
    return;  // nothing was left changed
  }
  // A signal that arrived since the last wait is let through here, with the previous mode back.
  if (signal_events >= 0) {
    (void)::sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
    (void)::close(signal_events);
  }
  give_back_actions();
  if (own_stack) {
    (void)::sigaltstack(&previous_stack, nullptr);
  }
}

}  // namespace demo
