#ifndef DEMO_POSIX_TERMINAL_SIGNALS_HPP
#define DEMO_POSIX_TERMINAL_SIGNALS_HPP

#include <termios.h>

namespace demo {

// Keeps a terminal usable whatever signal arrives while it is in raw mode; which signals do what
// to the program is its manual page's (docs/number-demo.1, SIGNALS). While an object lives, every
// signal that the process leaves at its default action and whose default ends or stops the
// process has a handler of the watch's, the real-time signals among them:
// - for one that ends the process, the handler puts the previous mode back, and the process then
//   ends by the signal, at its default action;
// - for a stop, it puts the previous mode back before the process stops, unless the process is
//   in the background, where the mode is the foreground job's; on SIGCONT, raw mode is switched
//   on again in the foreground, also after a stop by SIGSTOP.
// Handlers are the process's, not a thread's, and nothing is blocked outside them: a signal is
// taken in whichever thread the system gives it to, in whatever call that thread is making (a
// wait, a read, a write), and no other thread needs to do anything. A signal the process ignores
// or handles itself is left to it, untouched, and so is one it blocks. The handlers block every
// signal while they run and run on an alternate signal stack (the thread's own where it is large
// enough for them, or one of theirs, for the thread that made the object), so that the mode is
// put back also when the program has run out of stack. A wait or read that a handler interrupts
// fails with EINTR, to be made again.
//
// Everything is put back as it was when the object is destroyed: every signal's action, the
// signal mask and the alternate stack. Only one object may exist at a time.
class TerminalSignals {
 public:
  // Starts watching terminal `fd`, which is about to be switched from mode `previous` to `raw`.
  // is_watching() tells whether that worked.
  TerminalSignals(int fd, const termios& previous, const termios& raw) noexcept;
  ~TerminalSignals();
  TerminalSignals(const TerminalSignals&) = delete;
  TerminalSignals& operator=(const TerminalSignals&) = delete;
  TerminalSignals(TerminalSignals&&) = delete;
  TerminalSignals& operator=(TerminalSignals&&) = delete;

  // False when a signal could not be watched, as when the system refused a call the watch needs
  // (sigaction, pthread_sigmask, sigaltstack): then nothing was changed, and raw mode must not
  // be switched on, as a signal could leave it so.
  [[nodiscard]] bool is_watching() const noexcept { return watching; }

  // Says that the terminal is going back to its previous mode: raw mode no longer comes back.
  // Returns once no handler, in any thread, is still switching raw mode on, so that the mode
  // put back next stays.
  void leave_raw_mode() noexcept;

 private:
  bool watching = false;
};

}  // namespace demo

#endif  // DEMO_POSIX_TERMINAL_SIGNALS_HPP
