// A test driver for the Windows build: it writes the key records given as arguments into its own
// console's input, as Windows delivers the presses of a keyboard of any layout, then calls
// read_key() as many times as the first argument says and prints each code on a line of its own.
// Each further argument is one record, its fields in hex:
//
//   d|u,VIRTUAL_KEY,CHARACTER,CONTROL_KEY_STATE
//
// a press (d) or release (u) of the virtual key, which typed the UTF-16 unit CHARACTER (0 for
// none) with the control-key state given. So a test types what no terminal can send through
// wine's console: a German Shift+7, Shift with Caps Lock.

#include <windows.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "demo/read_key.hpp"

namespace {

constexpr std::size_t most_records = 32;

bool parse_record(const char* text, INPUT_RECORD& record) {
  char direction = 0;
  unsigned virtual_key = 0;
  unsigned character = 0;
  unsigned long state = 0;
  // NOLINTNEXTLINE(cert-err34-c): the fields are checked by the count and the direction
  if (std::sscanf(text, "%c,%x,%x,%lx", &direction, &virtual_key, &character, &state) != 4 ||
      (direction != 'd' && direction != 'u')) {
    return false;
  }
  record = INPUT_RECORD{};
  record.EventType = KEY_EVENT;
  // INPUT_RECORD is a union tagged by EventType, and uChar one of a wide and a narrow unit: the
  // key event and its wide unit are the members written.
  // NOLINTBEGIN(cppcoreguidelines-pro-type-union-access)
  KEY_EVENT_RECORD& key = record.Event.KeyEvent;
  key.bKeyDown = direction == 'd' ? TRUE : FALSE;
  key.wRepeatCount = 1;
  key.wVirtualKeyCode = static_cast<WORD>(virtual_key);
  key.uChar.UnicodeChar = static_cast<WCHAR>(character);
  key.dwControlKeyState = static_cast<DWORD>(state);
  // NOLINTEND(cppcoreguidelines-pro-type-union-access)
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::span<char*> arguments(argv, static_cast<std::size_t>(argc));
  if (arguments.size() < 2 || arguments.size() - 2 > most_records) {
    (void)std::fputs("usage: read_injected_keys READS [d|u,VK,CHAR,STATE]...\n", stderr);
    return 2;
  }
  std::array<INPUT_RECORD, most_records> records{};
  const std::size_t count = arguments.size() - 2;
  for (std::size_t index = 0; index < count; ++index) {
    if (!parse_record(arguments[index + 2], records.at(index))) {
      (void)std::fprintf(stderr, "not a record: %s\n", arguments[index + 2]);
      return 2;
    }
  }
  const HANDLE input =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD written = 0;
  if (input == INVALID_HANDLE_VALUE ||
      WriteConsoleInputW(input, records.data(), static_cast<DWORD>(count), &written) == FALSE ||
      written != count) {
    (void)std::fputs("cannot write to the console's input\n", stderr);
    return 2;
  }
  (void)CloseHandle(input);
  const long reads = std::strtol(arguments[1], nullptr, 10);
  for (long read = 0; read < reads; ++read) {
    std::printf("%d\n", demo::read_key());
    (void)std::fflush(stdout);
  }
  return 0;
}
