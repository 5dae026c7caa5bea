// number-demo-keys: shows how read_key() reads each key pressed, a line a key, so that a user
// can see what their terminal sends and what the program makes of it: the codes read_key()
// returns (a character's code, or 0 and the held scan code, or none for a combination it skips),
// the key and its modifiers, and the bytes the terminal sent (on Windows, the console record).
// Escape pressed twice ends it. One RawKeys holds the terminal raw from its start to its end.

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <iomanip>
#include <iostream>
#include <optional>
#include <string_view>

#include "demo/key_press.hpp"
#include "demo/keys/key.hpp"
#include "demo/keys/key_label.hpp"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#endif

namespace {

constexpr std::string_view heading =
    "Press keys to see how they read; Escape twice ends.\n"
    "codes    key                     sent as\n";

// A number as text, in a buffer of its own.
struct NumberText {
  explicit NumberText(std::uint32_t value, int base = 10) noexcept {
    size = static_cast<std::size_t>(
        std::to_chars(digits.data(), digits.data() + digits.size(), value, base).ptr -
        digits.data());
  }
  [[nodiscard]] std::string_view text() const noexcept { return {digits.data(), size}; }

  std::array<char, 12> digits{};
  std::size_t size = 0;
};

// "113", or "0 72" for a key without a character, or "none" for a combination without a code,
// and spaces to fill the column.
void write_codes(std::ostream& out, const demo::KeyPress& press) {
  constexpr std::size_t width = 9;
  std::size_t written = 0;
  if (!press.code) {
    out << "none";
    written = 4;
  } else {
    const NumberText code(static_cast<std::uint32_t>(*press.code));
    out << code.text();
    written = code.text().size();
    if (*press.code == 0) {
      const NumberText held(static_cast<std::uint32_t>(press.held));
      out << ' ' << held.text();
      written += 1 + held.text().size();
    }
  }
  for (; written < width; ++written) {
    out << ' ';
  }
}

// `text` and spaces after it to fill `width` columns, a character a column, and one space at
// least, so that a text as wide as the column or wider (Alt+Ctrl+Shift+Keypad Enter) stays apart
// from the next.
void write_padded(std::ostream& out, std::string_view text, std::size_t width) {
  std::size_t columns = 0;
  for (const char byte : text) {
    columns += (static_cast<unsigned char>(byte) & 0xC0U) == 0x80 ? 0 : 1;  // UTF-8 lead bytes
  }
  out << text << ' ';
  for (++columns; columns < width; ++columns) {
    out << ' ';
  }
}

#if defined(_WIN32)
// `value` in hexadecimal, in capitals as U+ code points are written, with at least `digits`
// digits.
void write_hex(std::ostream& out, std::uint32_t value, int digits = 1) {
  out << std::uppercase << std::hex << std::setfill('0') << std::setw(digits) << value
      << std::nouppercase << std::dec << std::setfill(' ');
}
#endif

// What the key came as: the terminal's bytes ("1b 5b 41"), or the console's record ("vk 0x26,
// U+0000, control keys 0x120"), at most 40 columns wide (a virtual-key code is a byte, the
// control-key state 32 bits), so that a row fits the 80 columns of a console window.
void write_source(std::ostream& out, const demo::KeyPress& press) {
#if defined(_WIN32)
  const demo::ConsoleRecord& record = press.sent.record;
  out << "vk 0x";
  write_hex(out, record.virtual_key);
  out << ", U+";
  write_hex(out, record.character, 4);
  out << ", control keys 0x";
  write_hex(out, record.control_keys);
#else
  for (std::size_t index = 0; index < press.sent.size; ++index) {
    const std::uint8_t byte = press.sent.bytes.at(index);
    out << (index == 0 ? "" : " ") << (byte < 0x10 ? "0" : "") << NumberText(byte, 16).text();
  }
#endif
}

#if defined(_WIN32)
// The lines are UTF-8, which a console shows as characters only when they reach it as bytes
// (the C library's text mode takes them as the ANSI code page's and converts them) and its
// output code page is UTF-8: otherwise é shows as two characters, and the column after it one
// further on. Both are set for the run when the output is a console, and the code page given
// back at the end. A console takes a lone "\n" as the end of a line. The C library writes to a
// console byte by byte, which the console cannot take as UTF-8: each line, flushed as it ends,
// goes out whole from a buffer of the stream's own.
class Utf8ConsoleOutput {
 public:
  Utf8ConsoleOutput() noexcept {
    DWORD mode = 0;
    if (::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) == 0) {
      return;  // a file or a pipe: the bytes go as they are
    }
    previous = ::GetConsoleOutputCP();
    changed = previous != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8) != 0;
    (void)_setmode(_fileno(stdout), _O_BINARY);
    // The stream keeps it until the process ends, after main() has returned.
    static std::array<char, 512> line{};  // longer than any line the viewer writes
    (void)std::setvbuf(stdout, line.data(), _IOFBF, line.size());
  }
  ~Utf8ConsoleOutput() {
    if (changed) {
      (void)::SetConsoleOutputCP(previous);
    }
  }
  Utf8ConsoleOutput(const Utf8ConsoleOutput&) = delete;
  Utf8ConsoleOutput& operator=(const Utf8ConsoleOutput&) = delete;
  Utf8ConsoleOutput(Utf8ConsoleOutput&&) = delete;
  Utf8ConsoleOutput& operator=(Utf8ConsoleOutput&&) = delete;

 private:
  UINT previous = 0;
  bool changed = false;
};
#endif

}  // namespace

int main() {
#if defined(_WIN32)
  const Utf8ConsoleOutput utf8_output;
#endif
  demo::RawKeys terminal;
  if (!terminal.is_raw()) {
    std::cerr << "number-demo-keys: no terminal to read keys from\n";
    return -1;
  }
  std::cout << heading << std::flush;
  bool escape_before = false;
  for (;;) {
    const std::optional<demo::KeyPress> press = demo::read_key_press(terminal);
    if (!press) {
      std::cerr << "number-demo-keys: the terminal can no longer be read\n";
      return -1;
    }
    write_codes(std::cout, *press);
    write_padded(std::cout, demo::KeyLabel(press->key).text(), 24);
    write_source(std::cout, *press);
    std::cout << std::endl;
    // Typed faster than the wait that tells Escape from a sequence, two Escapes are Alt+Escape.
    const bool escape = press->key == demo::named_key(demo::KeyName::escape);
    if ((escape && escape_before) ||
        press->key == demo::named_key(demo::KeyName::escape, demo::Modifier::alt)) {
      return 0;
    }
    escape_before = escape;
  }
}
