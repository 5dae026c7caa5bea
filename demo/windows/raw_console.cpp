#include "demo/windows/raw_console.hpp"

#include <windows.h>

#include <atomic>

namespace demo {

// ---------------------------------------------------------------------------------------------
// The decoder's names for the console's values are the console's own numbers.

static_assert(console::key_event == KEY_EVENT);
static_assert(console::mouse_event == MOUSE_EVENT);
static_assert(console::window_buffer_size_event == WINDOW_BUFFER_SIZE_EVENT);
static_assert(console::menu_event == MENU_EVENT);
static_assert(console::focus_event == FOCUS_EVENT);

static_assert(console::right_alt_pressed == RIGHT_ALT_PRESSED);
static_assert(console::left_alt_pressed == LEFT_ALT_PRESSED);
static_assert(console::right_ctrl_pressed == RIGHT_CTRL_PRESSED);
static_assert(console::left_ctrl_pressed == LEFT_CTRL_PRESSED);
static_assert(console::shift_pressed == SHIFT_PRESSED);
static_assert(console::numlock_on == NUMLOCK_ON);
static_assert(console::scrolllock_on == SCROLLLOCK_ON);
static_assert(console::capslock_on == CAPSLOCK_ON);
static_assert(console::enhanced_key == ENHANCED_KEY);

static_assert(console::vk_back == VK_BACK);
static_assert(console::vk_tab == VK_TAB);
static_assert(console::vk_return == VK_RETURN);
static_assert(console::vk_clear == VK_CLEAR);
static_assert(console::vk_shift == VK_SHIFT);
static_assert(console::vk_control == VK_CONTROL);
static_assert(console::vk_menu == VK_MENU);
static_assert(console::vk_capital == VK_CAPITAL);
static_assert(console::vk_escape == VK_ESCAPE);
static_assert(console::vk_multiply == VK_MULTIPLY);
static_assert(console::vk_add == VK_ADD);
static_assert(console::vk_subtract == VK_SUBTRACT);
static_assert(console::vk_divide == VK_DIVIDE);
static_assert(console::vk_prior == VK_PRIOR);
static_assert(console::vk_next == VK_NEXT);
static_assert(console::vk_end == VK_END);
static_assert(console::vk_home == VK_HOME);
static_assert(console::vk_left == VK_LEFT);
static_assert(console::vk_up == VK_UP);
static_assert(console::vk_right == VK_RIGHT);
static_assert(console::vk_down == VK_DOWN);
static_assert(console::vk_insert == VK_INSERT);
static_assert(console::vk_delete == VK_DELETE);
static_assert(console::vk_2 == '2');  // winuser.h names no digit keys: they are ASCII '0'..'9'
static_assert(console::vk_numpad0 == VK_NUMPAD0);
static_assert(console::vk_numpad9 == VK_NUMPAD9);
static_assert(console::vk_f1 == VK_F1);
static_assert(console::vk_f12 == VK_F12);
static_assert(console::vk_numlock == VK_NUMLOCK);
static_assert(console::vk_scroll == VK_SCROLL);

static_assert(sizeof(WCHAR) == sizeof(char16_t), "a console character is one UTF-16 unit");

namespace {

// ---------------------------------------------------------------------------------------------
// Modes

// The flags the key read switches off, each for what it would do to the key:
constexpr DWORD switched_off = ENABLE_LINE_INPUT |       // no line editing: a key without Enter
                               ENABLE_ECHO_INPUT |       // the key is not shown
                               ENABLE_PROCESSED_INPUT |  // Ctrl+C is the key 3, not a signal
                               ENABLE_VIRTUAL_TERMINAL_INPUT;  // keys as key events, not VT bytes
// Mouse, window and quick-edit input stay as they are: the decoder skips what they send.

// Switches to `mode` and checks it: a console may accept the call and keep a flag. Only the
// switched flags are compared, since the console reports its extended flags (insert, quick edit)
// by rules of its own.
bool apply(HANDLE input, DWORD mode) noexcept {
  DWORD actual = 0;
  return SetConsoleMode(input, mode) != FALSE && GetConsoleMode(input, &actual) != FALSE &&
         (actual & switched_off) == (mode & switched_off);
}

// ---------------------------------------------------------------------------------------------
// Control events

// What the control handler needs to put the mode back. It runs on a thread of its own, which the
// console starts for the event while the reading thread waits in ReadConsoleInputW.
std::atomic<HANDLE> guarded_input{INVALID_HANDLE_VALUE};
std::atomic<DWORD> guarded_mode{0};

// Restores the mode when an event is about to end the process; returning FALSE passes the event
// on to the next handler, finally the default one, which ends the process as it would have.
BOOL WINAPI restore_before_exit(DWORD event) noexcept {
  switch (event) {
    case CTRL_C_EVENT:  // only when sent from outside: with processed input off Ctrl+C is a key
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      if (const HANDLE input = guarded_input.load(); input != INVALID_HANDLE_VALUE) {
        (void)SetConsoleMode(input, guarded_mode.load());
      }
      break;
    default:
      break;
  }
  return FALSE;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// RawConsole

// The console's input itself rather than standard input, which may be redirected. Read and write
// access: SetConsoleMode needs GENERIC_WRITE on an input handle.
RawConsole::RawConsole() noexcept
    : input(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr)) {
  if (input == INVALID_HANDLE_VALUE || GetConsoleMode(input, &saved) == FALSE) {
    return;
  }
  guarded_mode.store(saved);
  guarded_input.store(input);
  guarded = SetConsoleCtrlHandler(restore_before_exit, TRUE) != FALSE;
  if (!guarded) {
    return;  // the mode could not be restored if the process were ended: leave it alone
  }
  raw = apply(input, saved & ~switched_off);
  if (!raw) {
    (void)apply(input, saved);  // undo whatever part of the change the console took
  }
}

RawConsole::~RawConsole() {
  if (raw) {
    (void)restore();
  }
  // Out of the handler's reach before it is unregistered and the handle closed: a control event
  // from here on finds no handle to use.
  guarded_input.store(INVALID_HANDLE_VALUE);
  if (guarded) {
    (void)SetConsoleCtrlHandler(restore_before_exit, FALSE);
  }
  if (input != INVALID_HANDLE_VALUE) {
    (void)CloseHandle(input);
  }
}

bool RawConsole::restore() noexcept {
  raw = false;
  return apply(input, saved);
}

std::optional<ConsoleRecord> RawConsole::read_record() const noexcept {
  INPUT_RECORD record{};
  DWORD count = 0;
  // One record at a time; the call blocks until there is one, and count 0 would be a failure.
  if (ReadConsoleInputW(input, &record, 1, &count) == FALSE || count != 1) {
    return std::nullopt;
  }
  ConsoleRecord fields{.event_type = record.EventType};
  // INPUT_RECORD is a union tagged by EventType, and uChar one of a wide and a narrow unit: the
  // console's own interface, read by its tag (and ReadConsoleInputW fills the wide unit).
  // NOLINTBEGIN(cppcoreguidelines-pro-type-union-access)
  if (record.EventType == KEY_EVENT) {
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    fields.key_down = key.bKeyDown != FALSE;
    fields.virtual_key = key.wVirtualKeyCode;
    fields.character = static_cast<char16_t>(key.uChar.UnicodeChar);
    fields.control_keys = key.dwControlKeyState;
  }
  // NOLINTEND(cppcoreguidelines-pro-type-union-access)
  return fields;
}

}  // namespace demo
