#ifndef DEMO_TERMINAL_SIGNALS_HPP
#define DEMO_TERMINAL_SIGNALS_HPP

#include <termios.h>

#include <array>
#include <csignal>

namespace demo {

// Keeps a terminal usable whatever signal arrives while it is in raw mode. While an object
// lives:
// - SIGTERM, SIGHUP, SIGINT and SIGQUIT put the terminal's previous mode back and then take their
//   default effect, so that the process ends by the signal, as its parent expects;
// - SIGTSTP puts the previous mode back before the process stops, and raw mode comes back when it
//   goes on (SIGCONT), also after a stop by SIGSTOP;
// - none of these, nor any other signal, ends the wait: a read or wait it interrupts fails with
//   EINTR, to be retried.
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
  static constexpr std::size_t signal_count = 6;

  std::array<struct sigaction, signal_count> previous_{};
  std::array<bool, signal_count> taken_{};
};

}  // namespace demo

#endif  // DEMO_TERMINAL_SIGNALS_HPP
