#include "demo/terminal_signals.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace demo {
namespace {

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

// ---------------------------------------------------------------------------------------------
// The handlers: async-signal-safe calls only (tcgetpgrp, getpgrp, tcsetattr, sigaction,
// sigprocmask, raise).

void set_default_action(int signal_number) noexcept {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  (void)::sigemptyset(&default_action.sa_mask);
  (void)::sigaction(signal_number, &default_action, nullptr);
}

// Whether a shell has put this process in the background, where the terminal is another job's:
// its mode is that job's to set, and changing it from here would stop this process by SIGTTOU,
// inside the handler, with the signal that was to end it blocked.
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

struct sigaction watching_action(void (*handler)(int)) noexcept;

extern "C" {

// SIGTERM, SIGHUP, SIGINT and SIGQUIT.
void restore_then_end(int signal_number) {
  put_previous_mode_back();
  set_default_action(signal_number);
  // The signal is blocked while its handler runs: raised again, it ends the process with its
  // default effect the moment this returns.
  (void)::raise(signal_number);
}

// SIGTSTP.
void restore_then_stop(int /*signal_number*/) {
  const int saved_errno = errno;
  put_previous_mode_back();
  set_default_action(SIGTSTP);
  (void)::raise(SIGTSTP);
  sigset_t stop{};
  (void)::sigemptyset(&stop);
  (void)::sigaddset(&stop, SIGTSTP);
  (void)::sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // the process stops here, until SIGCONT
  (void)::sigprocmask(SIG_BLOCK, &stop, nullptr);
  const struct sigaction again = watching_action(restore_then_stop);
  (void)::sigaction(SIGTSTP, &again, nullptr);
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

struct Watch {
  int signal_number;
  void (*handler)(int);
};

constexpr std::array<Watch, 6> watches{{
    {SIGTERM, restore_then_end},
    {SIGHUP, restore_then_end},
    {SIGINT, restore_then_end},
    {SIGQUIT, restore_then_end},
    {SIGTSTP, restore_then_stop},
    {SIGCONT, resume_raw_mode},
}};

// Each handler runs with all the watched signals blocked, so that none of them cuts into another
// one's change of mode. SA_RESTART: an interrupted read() goes on by itself.
struct sigaction watching_action(void (*handler)(int)) noexcept {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  (void)::sigemptyset(&action.sa_mask);
  for (const Watch& watch : watches) {
    (void)::sigaddset(&action.sa_mask, watch.signal_number);
  }
  return action;
}

// Whether the watch may take over `signal_number` from `current`: the default action only, as
// the process's own handling or ignoring stays as it is; SIGCONT also when ignored, since an
// ignored SIGCONT still continues the process.
bool may_take(int signal_number, const struct sigaction& current) noexcept {
  if ((current.sa_flags & SA_SIGINFO) != 0) {
    return false;
  }
  return current.sa_handler == SIG_DFL ||
         (signal_number == SIGCONT && current.sa_handler == SIG_IGN);
}

}  // namespace

TerminalSignals::TerminalSignals(int fd, const termios& previous, const termios& raw) noexcept {
  static_assert(watches.size() == signal_count);
  watched = {.fd = fd, .previous = previous, .raw = raw};
  raw_wanted = 1;
  for (std::size_t index = 0; index < watches.size(); ++index) {
    const Watch& watch = watches.at(index);
    struct sigaction current {};
    if (::sigaction(watch.signal_number, nullptr, &current) != 0 ||
        !may_take(watch.signal_number, current)) {
      continue;
    }
    const struct sigaction action = watching_action(watch.handler);
    taken_.at(index) = ::sigaction(watch.signal_number, &action, &previous_.at(index)) == 0;
  }
}

// Not static: it acts on the one watch there is, which this object owns.
// NOLINTNEXTLINE(readability-convert-member-functions-to-static)
void TerminalSignals::leave_raw_mode() noexcept {
  raw_wanted = 0;
}

TerminalSignals::~TerminalSignals() {
  raw_wanted = 0;
  for (std::size_t index = 0; index < watches.size(); ++index) {
    if (taken_.at(index)) {
      (void)::sigaction(watches.at(index).signal_number, &previous_.at(index), nullptr);
    }
  }
}

}  // namespace demo
