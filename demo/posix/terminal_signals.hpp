#ifndef DEMO_POSIX_TERMINAL_SIGNALS_HPP
#define DEMO_POSIX_TERMINAL_SIGNALS_HPP

#include <termios.h>

#include <array>
#include <bitset>
#include <csignal>

namespace demo {

// Keeps a terminal usable whatever signal arrives while it is in raw mode; which signals do what
// to the program is its manual page's (docs/number-demo.1, SIGNALS). While an object lives, it
// has taken every signal that the process leaves at its default action and whose default ends
// or stops the process, the real-time signals among them:
// - for one that ends the process, the handler puts the previous mode back, gives the signal its
//   default action again and raises it, so that the process ends by it as the handler returns;
// - for a stop, the handler puts the previous mode back before the process stops, unless the
//   process is in the background, where the mode is the foreground job's; on SIGCONT, raw mode is
//   switched on again in the foreground, also after a stop by SIGSTOP;
// - a read or wait that a signal interrupts without ending the process fails with EINTR, to be
//   retried.
// The handlers block every signal while they run, and run on an alternate signal stack (the
// process's own where it is large enough for them, or one of theirs), so that the mode is put
// back also when the program has run out of stack. A signal the process ignores or handles
// itself is left to it. The previous handling is put back when the object is destroyed. Only
// one object may exist at a time.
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
