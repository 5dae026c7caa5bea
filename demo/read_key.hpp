#ifndef DEMO_READ_KEY_HPP
#define DEMO_READ_KEY_HPP

namespace demo {

// Waits for one key press on the terminal and returns its code.
//
// The key is read from the terminal device itself, never from standard input, so redirecting
// standard input does not supply it. While it waits, the terminal's line editing, echo, signal
// keys and flow control are off, so that no Enter is needed, nothing is echoed and Ctrl+C reads
// as 3; the previous mode is restored before it returns. There is no time-out.
//
// A character returns its Unicode code point (input is taken as UTF-8; a byte that begins no
// valid UTF-8 sequence returns its Latin-1 value). Escape alone returns 27 once no further byte
// has followed it for a short wait. A cursor, editing or function key returns 0 and holds its PC
// scan code, which the next call returns without reading. Releases, modifier keys alone and
// sequences that are no key are skipped. Returns -1 when there is no terminal, its mode cannot be
// switched or restored, or it cannot be read (end of file, hang-up, error).
//
// On Windows the terminal is the process's console (CONIN$), which delivers keys as key events:
// line input, echo, processed input and virtual-terminal input are off during the read, and the
// mode is restored also when a console control event (Ctrl+Break, closing the window, log-off,
// shut-down) ends the process. Characters arrive as UTF-16, a surrogate pair giving one code
// point, and Escape returns 27 at once.
[[nodiscard]] int read_key() noexcept;

}  // namespace demo

#endif  // DEMO_READ_KEY_HPP
