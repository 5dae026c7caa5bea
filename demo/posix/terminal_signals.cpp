#include "demo/posix/terminal_signals.hpp"

#include <pthread.h>
#include <unistd.h>
#if __has_include(<sys/auxv.h>)
#include <sys/auxv.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>

namespace demo {
namespace {

// ---------------------------------------------------------------------------------------------
// Which signals are watched, and why

// What a signal does to a process that neither handles nor ignores it.
enum class Default : std::uint8_t {
  ends,              // ends the process, with or without a core dump
  stops,             // stops it until a SIGCONT
  continues,         // continues it if it was stopped
  nothing,           // nothing: it never ends the wait, and is not watched
  cannot_be_caught,  // SIGKILL and SIGSTOP
};

// By POSIX's <signal.h>, every signal ends the process by default but those named here: the
// stops, the continue, and the few that do nothing. The signals themselves come from the system
// (below), so that each architecture's own (SIGSTKFLT, SIGPWR, SIGEMT, SIGLOST, the real-time
// signals up to its SIGRTMAX) is watched without a list to keep.
Default default_of(int signal_number) noexcept {
  switch (signal_number) {
    case SIGKILL:
    case SIGSTOP:
      return Default::cannot_be_caught;
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
      return Default::stops;
    case SIGCONT:
      return Default::continues;
    case SIGCHLD:
    case SIGURG:
    case SIGWINCH:
#if !defined(__linux__)
      // The BSDs and macOS discard these by default; on Linux, where SIGINFO is SIGPWR where it
      // exists, both end the process.
#if defined(SIGIO)
    case SIGIO:
#endif
#if defined(SIGINFO)
    case SIGINFO:
#endif
#if defined(SIGTHR)
    case SIGTHR:
#endif
#endif
      return Default::nothing;
    default:
      return Default::ends;
  }
}

// One slot a signal number: on Linux every signal is below NSIG (65, or 129 on MIPS); FreeBSD's
// real-time signals go up to 126, past its NSIG of 32.
constexpr std::size_t signal_slots = std::max<std::size_t>(NSIG, 129);

// The highest signal number the system has.
int last_signal() noexcept {
  int last = NSIG - 1;
#if defined(SIGRTMAX)
  last = std::max(last, static_cast<int>(SIGRTMAX));
#endif
  return std::min(last, static_cast<int>(signal_slots) - 1);
}

// ---------------------------------------------------------------------------------------------
// What the handlers know

// The terminal and its two modes, written only while no handler of the watch's is installed.
struct WatchedTerminal {
  int fd = -1;
  termios previous{};
  termios raw{};
};

WatchedTerminal watched;

// A signal's place in the watch. A handler of the watch's may run in another thread while the
// watch is still taking its signal, between the call that installs the handler and the one that
// puts back an action of the process's own: it waits while the signal is `taking`, and passes
// a signal `left` to the process's own action.
enum Hold : int { untaken, taking, taken, left };

// Shared with handlers in any thread: atomics, which are lock-free on every processor Linux
// runs on (on ARMv5 by the kernel's helpers), and so safe in a handler.
std::array<std::atomic<int>, signal_slots> holds{};
// The actions the signals had before the watch, by signal number, which the system writes.
std::array<struct sigaction, signal_slots> previous_actions{};
std::atomic<int> active{0};         // 1 from the end of the watch's start to its end
std::atomic<int> raw_wanted{0};     // 0 once the terminal goes back to its previous mode
std::atomic<int> switching_raw{0};  // handlers switching raw mode on now
std::atomic<int> putting_back{0};   // stop handlers from putting the mode back until they go on
std::atomic<int> handlers_running{0};

// The signals the watch took over (or tried to give back and could not), in the order it took
// them.
std::array<int, signal_slots> changed{};
std::size_t changed_count = 0;

// The alternate signal stack there was before, if the handlers were given their own.
stack_t previous_stack{};
bool own_stack = false;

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
// sigemptyset, sigaddset, pthread_sigmask, raise) and lock-free atomics.

// Spins until `count` is 0: another thread's handler, which blocks every signal, is between two
// system calls, and so finishes at once.
void wait_until_none(const std::atomic<int>& count) noexcept {
  while (count.load() != 0) {
  }
}

void set_default_action(int signal_number) noexcept {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  (void)::sigemptyset(&default_action.sa_mask);
  (void)::sigaction(signal_number, &default_action, nullptr);
}

// Lets `signal_number`, which is pending for this thread, through the mask for as long as its
// action takes: the process stops until a SIGCONT before the call returns.
void let_through(int signal_number) noexcept {
  sigset_t one{};
  (void)::sigemptyset(&one);
  (void)::sigaddset(&one, signal_number);
  (void)::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  (void)::pthread_sigmask(SIG_BLOCK, &one, nullptr);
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
// does it. Not while the mode goes back for good, nor while a stop handler in another thread
// puts it back for its stop: that thread switches raw mode on itself once the process goes on.
void switch_raw_mode_on_again() noexcept {
  switching_raw.fetch_add(1);
  if (raw_wanted.load() != 0 && putting_back.load() == 0 && !in_background()) {
    (void)::tcsetattr(watched.fd, TCSANOW, &watched.raw);
  }
  switching_raw.fetch_sub(1);
}

extern "C" void on_watched_signal(int signal_number, siginfo_t* info, void* context);

// Each handler runs with every signal blocked, so that no other handler, the watch's or the
// process's own, cuts into its change of mode in this thread. SA_RESTART: an interrupted read()
// goes on by itself. SA_ONSTACK: on the alternate signal stack.
struct sigaction watching_action() noexcept {
  struct sigaction action {};
  action.sa_sigaction = on_watched_signal;
  action.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
  (void)::sigfillset(&action.sa_mask);
  return action;
}

// A signal whose default ends the process.
void restore_then_end(int signal_number) noexcept {
  // The order in which pending signals are delivered is not specified: a SIGCONT waiting behind
  // this one, or taken in another thread, must not switch raw mode on again before the end.
  raw_wanted.store(0);
  wait_until_none(switching_raw);
  put_previous_mode_back();
  set_default_action(signal_number);
  // The signal is blocked while its handler runs: raised again, for this thread, with its
  // default action in place, it ends the process the moment this returns. So does a fault
  // (SIGSEGV and the like), whose instruction would otherwise run again, and fault again, to the
  // same end.
  (void)::raise(signal_number);
}

// SIGTSTP, SIGTTIN and SIGTTOU.
void restore_then_stop(int signal_number) noexcept {
  putting_back.fetch_add(1);
  wait_until_none(switching_raw);
  put_previous_mode_back();
  set_default_action(signal_number);
  (void)::raise(signal_number);
  let_through(signal_number);  // the process stops here, until SIGCONT
  if (active.load() != 0) {
    const struct sigaction again = watching_action();
    (void)::sigaction(signal_number, &again, nullptr);
  }
  putting_back.fetch_sub(1);
  // Going on, after a SIGCONT, or at once in an orphaned process group, where the system
  // discards the stop: either way the wait goes on in raw mode.
  switch_raw_mode_on_again();
}

// What the process's own action would have done with a signal the watch left to it, for a
// signal that arrived in another thread while the watch was taking it.
void pass_on(int signal_number, siginfo_t* info, void* context) noexcept {
  const struct sigaction& own = previous_actions.at(static_cast<std::size_t>(signal_number));
  if ((own.sa_flags & SA_SIGINFO) != 0) {
    own.sa_sigaction(signal_number, info, context);
  } else if (own.sa_handler != SIG_IGN && own.sa_handler != SIG_DFL) {
    own.sa_handler(signal_number);
  }
}

extern "C" void on_watched_signal(int signal_number, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  handlers_running.fetch_add(1);
  const std::atomic<int>& hold = holds.at(static_cast<std::size_t>(signal_number));
  int now = hold.load();
  while (now == taking) {
    now = hold.load();  // the thread taking it is between two calls
  }
  const Default action = default_of(signal_number);
  if (now != taken) {
    pass_on(signal_number, info, context);
  } else if (active.load() == 0) {
    // The watch is starting or has ended: the terminal is in its previous mode, and the signal
    // does what it does by default.
    if (action != Default::continues) {
      set_default_action(signal_number);
      (void)::raise(signal_number);
    }
  } else if (action == Default::ends) {
    restore_then_end(signal_number);
  } else if (action == Default::stops) {
    restore_then_stop(signal_number);
  } else {
    switch_raw_mode_on_again();  // SIGCONT, which also follows a stop by SIGSTOP
  }
  handlers_running.fetch_sub(1);
  errno = saved_errno;
}

// ---------------------------------------------------------------------------------------------
// Taking the signals and the stack, and giving them back

bool at_default(const struct sigaction& action) noexcept {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_DFL;
}

// Whether the watch may take over `signal_number` from `current`: the default action only, as
// the process's own handling or ignoring stays as it is; SIGCONT also when ignored, since an
// ignored SIGCONT still continues the process.
bool may_take(int signal_number, const struct sigaction& current) noexcept {
  return at_default(current) || (signal_number == SIGCONT && (current.sa_flags & SA_SIGINFO) == 0 &&
                                 current.sa_handler == SIG_IGN);
}

// Takes every signal the watch watches that the process leaves at its default. A signal is
// taken by one call that installs the watch's handler and hands back the action before, which
// goes back at once where the watch may not take it. False when the system refuses a call for
// another reason than that the signal cannot be caught.
bool take_signals() noexcept {
  const struct sigaction action = watching_action();
  sigset_t known{};
  (void)::sigfillset(&known);  // every signal but those the C library keeps for itself
  const int last = last_signal();
  for (int signal_number = 1; signal_number <= last; ++signal_number) {
    const Default kind = default_of(signal_number);
    if (kind == Default::nothing || kind == Default::cannot_be_caught ||
        sigismember(&known, signal_number) != 1) {
      continue;
    }
    const auto slot = static_cast<std::size_t>(signal_number);
    std::atomic<int>& hold = holds.at(slot);
    struct sigaction& before = previous_actions.at(slot);
    hold.store(taking);
    if (::sigaction(signal_number, &action, &before) != 0) {
      hold.store(untaken);
      if (errno == EINVAL) {
        continue;  // one this process cannot catch at all, as valgrind keeps one for itself
      }
      return false;
    }
    if (may_take(signal_number, before)) {
      hold.store(taken);
      changed.at(changed_count++) = signal_number;
    } else {
      hold.store(left);
      if (::sigaction(signal_number, &before, nullptr) != 0) {
        changed.at(changed_count++) = signal_number;  // for another try at the end
        return false;
      }
    }
  }
  return true;
}

void give_back_signals() noexcept {
  for (; changed_count > 0; --changed_count) {
    const int signal_number = changed.at(changed_count - 1);
    (void)::sigaction(signal_number, &previous_actions.at(static_cast<std::size_t>(signal_number)),
                      nullptr);
  }
}

// Gives the handlers a stack of their own, unless the thread has one large enough, which serves
// as well and is put back at once. False when the system refuses a call.
bool take_stack() noexcept {
  stack_t own{};
  own.ss_sp = handler_stack.data();
  own.ss_size = handler_stack.size();
  if (::sigaltstack(&own, &previous_stack) != 0) {
    return false;
  }
  own_stack = true;
  if ((previous_stack.ss_flags & SS_DISABLE) == 0 &&
      previous_stack.ss_size >= least_handler_stack()) {
    if (::sigaltstack(&previous_stack, nullptr) != 0) {
      return false;
    }
    own_stack = false;
  }
  return true;
}

void give_back_stack() noexcept {
  if (own_stack) {
    (void)::sigaltstack(&previous_stack, nullptr);
    own_stack = false;
  }
}

}  // namespace

TerminalSignals::TerminalSignals(int fd, const termios& previous, const termios& raw) noexcept {
  watched = {.fd = fd, .previous = previous, .raw = raw};
  // Every signal is blocked in this thread while the watch takes them, so that one the process
  // ignores or handles, arriving in between, waits and then meets the process's own action; in
  // another thread, the handler passes it on. The mask goes back before the wait.
  sigset_t every_signal{};
  (void)::sigfillset(&every_signal);
  sigset_t mask{};
  if (::pthread_sigmask(SIG_BLOCK, &every_signal, &mask) != 0) {
    return;
  }
  bool all_taken = take_stack() && take_signals();
  if (all_taken) {
    raw_wanted.store(1);
    active.store(1);
  }
  if (::pthread_sigmask(SIG_SETMASK, &mask, nullptr) != 0 && all_taken) {
    active.store(0);
    raw_wanted.store(0);
    all_taken = false;
  }
  if (!all_taken) {
    give_back_signals();
    give_back_stack();
  }
  watching = all_taken;
}

// Not static: it acts on the one watch there is, which this object owns.
// NOLINTNEXTLINE(readability-convert-member-functions-to-static)
void TerminalSignals::leave_raw_mode() noexcept {
  raw_wanted.store(0);
  wait_until_none(switching_raw);
}

TerminalSignals::~TerminalSignals() {
  if (!watching) {
    return;  // nothing was left changed
  }
  raw_wanted.store(0);
  active.store(0);
  // A handler still running in another thread goes on with the terminal, which stays open until
  // it is done; one that starts from here leaves the terminal alone.
  wait_until_none(handlers_running);
  give_back_signals();
  give_back_stack();
}

}  // namespace demo
