#ifndef DEMO_READ_KEY_HPP
#define DEMO_READ_KEY_HPP

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "demo/keys/console_key_decoder.hpp"
#include "demo/keys/key.hpp"
#include "demo/keys/key_decoder.hpp"

namespace demo {

// Waits for one key press on the terminal and returns its code.
//
// The key is read from the terminal device itself, never from standard input, so redirecting
// standard input does not supply it. While it waits, the terminal's line editing, echo, signal
// keys and flow control are off, so that no Enter is needed, nothing is echoed and Ctrl+C reads
// as 3; the previous mode is restored before it returns. There is no time-out.
//
// On a POSIX system, every signal a program can catch gives the previous mode back too: one whose
// default action ends the process (SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGALRM, a
// real-time signal, a fault such as SIGSEGV, and the others) puts it back and then ends the
// process by that same signal, with a core dump where its default action writes one; a stop by
// SIGTSTP, SIGTTIN or SIGTTOU puts it back before the process stops, and raw mode returns when
// the process goes on in the foreground (in the background, the terminal's mode is left to the
// foreground job). Called in the background, it first stops the process as the system stops a
// background job that touches its terminal (by SIGTTOU, or by SIGTTIN where SIGTTOU is ignored,
// blocked or handled), and reads once the process is in the foreground; where neither signal
// stops it, or its process group is orphaned, it returns -1 without touching the mode. A signal
// the process ignores or handles itself is left to it: number-demo ignores SIGPIPE and SIGXFSZ,
// so that an output that cannot be written (a pipe nobody reads, a file at its size limit) fails
// in its stream and the key is still read. No program can catch SIGKILL, which leaves the
// terminal in raw mode, nor see a stop by SIGSTOP, which leaves it raw while the process is
// stopped; raw mode is switched on again when it goes on.
//
// Each key returns the codes of the PC keyboard convention, whatever the terminal's encoding of
// it: a character returns its Unicode code point (input is taken as UTF-8; a byte that begins no
// valid UTF-8 sequence returns its Latin-1 value); Backspace, the byte the terminal's erase
// setting names, returns 8; Escape alone returns 27 once no further byte has followed it for a
// short wait. A cursor, editing or function key, or Alt with a key, returns 0 and holds its PC
// scan code, which the next call returns without reading. Releases, modifier keys alone, strings
// and sequences that are no key are skipped. docs/keys.md lists what each terminal sends. Returns
// -1 when there is no terminal, its mode cannot be switched or restored, it cannot be read (end
// of file, hang-up, error), or it is another job's and this process cannot be stopped.
//
// On Windows the terminal is the process's console (CONIN$), which delivers keys as key events:
// line input, echo, processed input and virtual-terminal input are off during the read, and the
// mode is restored also when a console control event (Ctrl+Break, closing the window, log-off,
// shut-down) ends the process. Characters arrive as UTF-16, a surrogate pair giving one code
// point, and Escape returns 27 at once.
[[nodiscard]] int read_key() noexcept;

// One key press as read_key() reads it, with what it came as: for a program that shows keys.
struct KeyPress {
  Key key;       // the key, in the canonical form of key.hpp
  int code = 0;  // what read_key() returns for it
  int held = 0;  // after a 0, what the next read_key() call returns
  // What the key came as: the terminal's bytes on POSIX systems, the console record on Windows.
  std::array<std::uint8_t, longest_sequence> bytes{};
  std::size_t size = 0;
  ConsoleRecord record{};
};

// Waits for one key press as read_key() does, and returns all of it at once, holding nothing for
// a later call. Nothing when read_key() would return -1.
[[nodiscard]] std::optional<KeyPress> read_key_press() noexcept;

}  // namespace demo

#endif  // DEMO_READ_KEY_HPP
