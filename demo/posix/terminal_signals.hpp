#ifndef DEMO_POSIX_TERMINAL_SIGNALS_HPP
#define DEMO_POSIX_TERMINAL_SIGNALS_HPP

#include <termios.h>

#include <array>
#include <csignal>
#include <cstddef>

namespace demo {

// Whether `stop` stops this process: at its default action, and not blocked in `mask`.
[[nodiscard]] bool stops_the_process(int stop, const sigset_t& mask) noexcept;

// Whether a SIGCONT is pending for this process.
[[nodiscard]] bool continue_pending() noexcept;

// Whether the signals that can wait are taken as events of the wait (Linux's signalfd, read in
// poll() beside the terminal) rather than by handlers. The select() path, macOS's, has handlers.
#if defined(__linux__) && !defined(NUMBER_DEMO_WAIT_WITH_SELECT)
inline constexpr bool signals_as_events = true;
#else
inline constexpr bool signals_as_events = false;
#endif

// Keeps a terminal usable whatever signal arrives while it is in raw mode; which signals do what
// to the program is its manual page's (docs/number-demo.1, SIGNALS). While an object lives, it
// watches every signal that the process leaves at its default action and whose default ends or
// stops the process, the real-time signals among them:
// - for one that ends the process, the previous mode is put back, and the process then ends by
//   the signal, at its default action;
// - for a stop, the previous mode is put back before the process stops, unless the process is
//   in the background, where the mode is the foreground job's; on SIGCONT, raw mode is switched
//   on again in the foreground, also after a stop by SIGSTOP.
// A signal the process ignores or handles itself is left to it.
//
// With signals_as_events, the signals that can wait (all but a fault of the program's own:
// SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS) are blocked, and so only arrive in
// the wait, which hands them to take_arrived(): their action is looked at then, and a handled
// one is handed on to the process's handler. The signals the process had blocked stay blocked
// and are not watched. A signal sent to the process goes to a thread that does not block it,
// where there is one: a program with other threads must block these signals in them too.
// Otherwise, and for the faults always, a handler does the same; a read or wait that a handler
// interrupts fails with EINTR, to be retried. The handlers block every signal while they run, and
// run on an alternate signal stack (the process's own where it is large enough for them, or one
// of theirs), so that the mode is put back also when the program has run out of stack.
//
// Everything is put back as it was when the object is destroyed. Only one object may exist at a
// time.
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

  // False when a signal could not be watched, as when the system refused to take it: then
  // nothing was changed, and raw mode must not be switched on, as a signal could leave it so.
  [[nodiscard]] bool is_watching() const noexcept { return watching; }

  // What the wait watches beside the terminal: readable when a signal has arrived for
  // take_arrived(). -1 when signals come by handlers.
  [[nodiscard]] int events() const noexcept { return signal_events; }

  // Acts on a signal that has arrived, as the class comment says: it may end or stop the
  // process, switch raw mode on again, or run the process's own handler. Returns at once when
  // none has arrived.
  void take_arrived() const noexcept;

  // After a read of the terminal failed with EIO: if that was because the process is in the
  // background, stops its process group by SIGTTIN, as the system stops a background job that
  // reads its terminal (with SIGTTIN blocked, the system fails the read instead), switches raw
  // mode on again once it is continued in the foreground, and returns true, for the read to be
  // made again.
  [[nodiscard]] bool stopped_for_background_read() const noexcept;

  // Says that the terminal is going back to its previous mode: raw mode no longer comes back.
  void leave_raw_mode() noexcept;

 private:
  // Takes over `signal_number` with `watching_action` if the process leaves it at its default
  // action; false when the system refuses the call.
  bool take(int signal_number, const struct sigaction& watching_action) noexcept;
  void give_back_actions() noexcept;

  // The signals the watch took over, in the order it took them, and by signal number the
  // handling each had before, which the system writes for each signal the watch tries to take;
  // the rest is never read, and is left as it is rather than zeroed at every start.
  std::array<int, NSIG> taken;
  std::size_t taken_count = 0;
  std::array<struct sigaction, NSIG> previous_actions;
  // The alternate signal stack there was before, if the handlers were given their own.
  stack_t previous_stack{};
  bool own_stack = false;
  // The signal mask before the watch, and the signals' events (-1: none).
  sigset_t previous_mask{};
  int signal_events = -1;
  bool watching = false;
};

}  // namespace demo

#endif  // DEMO_POSIX_TERMINAL_SIGNALS_HPP
