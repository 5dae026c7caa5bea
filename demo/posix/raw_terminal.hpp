#ifndef DEMO_POSIX_RAW_TERMINAL_HPP
#define DEMO_POSIX_RAW_TERMINAL_HPP

#include <termios.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>

#include "demo/posix/terminal_signals.hpp"

namespace demo {

enum class ReadStatus : std::uint8_t {
  bytes,      // bytes arrived
  timed_out,  // none arrived within the time given
  closed,     // the terminal hung up, reached end of file or failed
};

struct BytesRead {
  ReadStatus status = ReadStatus::closed;
  std::size_t count = 0;  // with ReadStatus::bytes, how many: at least one
};

// Whether two terminal modes are the same in every field a program sets: the flags and the
// control characters.
inline bool same_mode(const termios& a, const termios& b) noexcept {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

// The process's controlling terminal, switched to raw mode for as long as this object lives and
// restored to the mode it had when the object is destroyed or restore() is called, or when a
// signal ends or stops the process in between. One object at a time: the signal handlers it
// installs know only one terminal.
class RawTerminal {
 public:
  // Opens the terminal and switches it to raw mode; is_raw() tells whether that worked. A process
  // in the background first stops until it is brought to the foreground, and where it cannot be
  // stopped leaves the terminal's mode alone: is_raw() is false. So it is, with the mode left
  // alone, when the signals cannot all be watched.
  RawTerminal() noexcept;
  ~RawTerminal();
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;
  RawTerminal(RawTerminal&&) = delete;
  RawTerminal& operator=(RawTerminal&&) = delete;

  [[nodiscard]] bool is_raw() const noexcept { return in_raw_mode; }

  // The byte the terminal's Backspace key sends: the erase character of the mode it had before
  // raw mode (DEL on almost every terminal, ^H on some), or 0 when that mode has none.
  [[nodiscard]] std::uint8_t erase_character() const noexcept;

  // Blocks until bytes arrive, or at most for `within` when it is given, and reads as many as
  // have arrived, up to the size of `into`, which is not empty.
  [[nodiscard]] BytesRead read_bytes(
      std::span<std::uint8_t> into, std::optional<std::chrono::milliseconds> within) const noexcept;

  // Puts the previous mode back; false when the terminal did not take all of it.
  [[nodiscard]] bool restore() noexcept;

 private:
  int fd = -1;
  termios saved{};
  std::optional<TerminalSignals> signals;
  bool in_raw_mode = false;
};

}  // namespace demo

#endif  // DEMO_POSIX_RAW_TERMINAL_HPP
