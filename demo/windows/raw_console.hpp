#ifndef DEMO_WINDOWS_RAW_CONSOLE_HPP
#define DEMO_WINDOWS_RAW_CONSOLE_HPP

#include <windows.h>

#include <optional>

#include "demo/keys/console_key_decoder.hpp"

namespace demo {

// The input of the process's console, switched to raw mode for as long as this object lives and
// restored to the mode it had when the object is destroyed or restore() is called, and also when
// a console control event (Ctrl+Break, the window closed, log-off, shut-down) ends the process in
// the meantime. One object at a time: the control handler knows only the latest.
class RawConsole {
 public:
  // Opens the console input and switches it to raw mode; is_raw() tells whether that worked.
  RawConsole() noexcept;
  ~RawConsole();
  RawConsole(const RawConsole&) = delete;
  RawConsole& operator=(const RawConsole&) = delete;
  RawConsole(RawConsole&&) = delete;
  RawConsole& operator=(RawConsole&&) = delete;

  [[nodiscard]] bool is_raw() const noexcept { return raw; }

  // Blocks until the console has an input record and takes that one record, leaving any after it
  // to whoever reads the console next. Nothing when the read fails.
  [[nodiscard]] std::optional<ConsoleRecord> read_record() const noexcept;

  // Puts the previous mode back; false when the console did not take it.
  [[nodiscard]] bool restore() noexcept;

 private:
  HANDLE input = INVALID_HANDLE_VALUE;
  DWORD saved = 0;
  bool guarded = false;  // the control handler is installed
  bool raw = false;
};

}  // namespace demo

#endif  // DEMO_WINDOWS_RAW_CONSOLE_HPP
