#ifndef DEMO_POSIX_TERMINAL_SIGNALS_HPP
#define DEMO_POSIX_TERMINAL_SIGNALS_HPP

#include <termios.h>

#include <array>
#include <bitset>
#include <csignal>

namespace demo {

// Keeps a terminal usable whatever signal arrives while it is in raw mode. While an object
// lives:
// - every signal whose default action ends the process, with or without a core dump, and every
//   real-time signal (SIGRTMIN to SIGRTMAX) puts the terminal's previous mode back and then ends
//   the process by that same signal, so that its parent sees the true cause and a core dump is
//   written where one would have been. This holds for a fault in the program itself (SIGSEGV,
//   SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ) as well;
// - the stop signals a program can catch (SIGTSTP, SIGTTIN, SIGTTOU) put the previous mode back
//   before the process stops, and raw mode comes back when it goes on in the foreground
//   (SIGCONT), also after a stop by SIGSTOP;
// - no signal that leaves the process running ends the wait: a read or wait it interrupts fails
//   with EINTR, to be retried.
// The handlers run on an alternate signal stack (the process's own where it is large enough for
// them, or one of theirs), so that the mode is put back also when the program has run out of
// stack.
// SIGKILL and SIGSTOP cannot be caught: SIGKILL leaves the terminal in raw mode, and SIGSTOP
// stops the process with the terminal still raw.
// While a shell runs the process in the background, the terminal's mode is the foreground job's
// and is left alone. A signal that the process ignores or handles itself is left to that. The
// previous handling is put back when the object is destroyed. Only one object may exist at a
// time.
class TerminalSignals {
 public:
  // Starts watching terminal `fd`, which is about to be switched from mode `previous` to `raw`.
  TerminalSignals(int fd, const termios& previous, const termios& raw) noexcept;
  ~TerminalSignals();
  TerminalSignals(const TerminalSignals&) = delete;
  TerminalSignals& operator=(const TerminalSignals&) = delete;
  TerminalSignals(TerminalSignals&&) = delete;
  TerminalSignals& operator=(TerminalSignals&&) = delete;

  // Says that the terminal is going back to its previous mode: raw mode no longer comes back.
  void leave_raw_mode() noexcept;

 private:
  // Takes over `signal_number` with `watching` if the process leaves it at its default action.
  void take(int signal_number, const struct sigaction& watching) noexcept;

  // By signal number: whether the watch took the signal over, and the handling it had before,
  // which the system writes for each signal the watch tries to take; the rest is never read,
  // and is left as it is rather than zeroed at every start.
  std::bitset<NSIG> taken;
  std::array<struct sigaction, NSIG> previous_actions;
  // The alternate signal stack there was before, if the handlers were given their own.
  stack_t previous_stack{};
  bool own_stack = false;
};

}  // namespace demo

#endif  // DEMO_POSIX_TERMINAL_SIGNALS_HPP
