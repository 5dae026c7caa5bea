#ifndef DEMO_KEYS_CONSOLE_KEY_DECODER_HPP
#define DEMO_KEYS_CONSOLE_KEY_DECODER_HPP

// Turning the input records of the Windows console into keys: a pure function over the fields of
// a record, with no Windows header, so that it builds and is tested on every platform.
//
// Each key press becomes a canonical Key (key.hpp), as the bytes of a POSIX terminal do, which
// pc_code() maps to the codes read_key() returns. A key with a name of its own (Backspace, Tab,
// Enter, Escape, the cursor, editing and function keys, the keypad's / * - + and Enter) is named
// by its virtual-key code, with the Shift, Ctrl or Alt held with it. Any other key press is the
// character it typed, final (key.hpp): the console has already applied Shift, Ctrl, Caps Lock,
// Num Lock, AltGr and dead keys to it, and a UTF-16 surrogate pair, which arrives as two records,
// is combined. A key of the main block that types nothing with Ctrl or Alt (Ctrl+2, Ctrl+6,
// Ctrl+-, Ctrl+Alt+Q) is the key its virtual-key code names on a US keyboard, unless it was AltGr
// that typed nothing. The keypad's digit keys follow the PC: with Ctrl they are their cursor keys
// whatever the Num Lock state, Shift with Num Lock off gives their digits, and with Alt they type
// a character code, whose character comes with the release of Alt (ConsolePending), as a pasted
// character does. Other key releases, modifier and lock keys alone, and mouse, focus, menu and
// buffer-size events are no key press.

#include <cstdint>
#include <optional>

#include "demo/keys/key.hpp"

namespace demo {

// The values of the Windows console interface that the decoder reads, named as there (wincon.h,
// winuser.h); the Windows reader checks at compile time that they are the same numbers.
namespace console {

// INPUT_RECORD::EventType
inline constexpr std::uint16_t key_event = 0x0001;
inline constexpr std::uint16_t mouse_event = 0x0002;
inline constexpr std::uint16_t window_buffer_size_event = 0x0004;
inline constexpr std::uint16_t menu_event = 0x0008;
inline constexpr std::uint16_t focus_event = 0x0010;

// KEY_EVENT_RECORD::dwControlKeyState
inline constexpr std::uint32_t right_alt_pressed = 0x0001;
inline constexpr std::uint32_t left_alt_pressed = 0x0002;
inline constexpr std::uint32_t right_ctrl_pressed = 0x0004;
inline constexpr std::uint32_t left_ctrl_pressed = 0x0008;
inline constexpr std::uint32_t shift_pressed = 0x0010;
inline constexpr std::uint32_t numlock_on = 0x0020;
inline constexpr std::uint32_t scrolllock_on = 0x0040;
inline constexpr std::uint32_t capslock_on = 0x0080;
inline constexpr std::uint32_t enhanced_key = 0x0100;

// KEY_EVENT_RECORD::wVirtualKeyCode
inline constexpr std::uint16_t vk_back = 0x08;  // Backspace
inline constexpr std::uint16_t vk_tab = 0x09;
inline constexpr std::uint16_t vk_clear = 0x0C;  // keypad 5 without Num Lock
inline constexpr std::uint16_t vk_return = 0x0D;
inline constexpr std::uint16_t vk_shift = 0x10;
inline constexpr std::uint16_t vk_control = 0x11;
inline constexpr std::uint16_t vk_menu = 0x12;  // Alt
inline constexpr std::uint16_t vk_capital = 0x14;
inline constexpr std::uint16_t vk_escape = 0x1B;
inline constexpr std::uint16_t vk_space = 0x20;
inline constexpr std::uint16_t vk_prior = 0x21;  // Page Up
inline constexpr std::uint16_t vk_next = 0x22;   // Page Down
inline constexpr std::uint16_t vk_end = 0x23;
inline constexpr std::uint16_t vk_home = 0x24;
inline constexpr std::uint16_t vk_left = 0x25;
inline constexpr std::uint16_t vk_up = 0x26;
inline constexpr std::uint16_t vk_right = 0x27;
inline constexpr std::uint16_t vk_down = 0x28;
inline constexpr std::uint16_t vk_insert = 0x2D;
inline constexpr std::uint16_t vk_delete = 0x2E;
inline constexpr std::uint16_t vk_0 = 0x30;  // the digit keys are their ASCII digits
inline constexpr std::uint16_t vk_2 = 0x32;
inline constexpr std::uint16_t vk_9 = 0x39;
inline constexpr std::uint16_t vk_a = 0x41;  // the letter keys are their capital letters
inline constexpr std::uint16_t vk_z = 0x5A;
inline constexpr std::uint16_t vk_numpad0 = 0x60;
inline constexpr std::uint16_t vk_numpad9 = 0x69;
inline constexpr std::uint16_t vk_multiply = 0x6A;  // the keypad's * + - /
inline constexpr std::uint16_t vk_add = 0x6B;
inline constexpr std::uint16_t vk_subtract = 0x6D;
inline constexpr std::uint16_t vk_decimal = 0x6E;
inline constexpr std::uint16_t vk_divide = 0x6F;
inline constexpr std::uint16_t vk_f1 = 0x70;
inline constexpr std::uint16_t vk_f12 = 0x7B;
inline constexpr std::uint16_t vk_numlock = 0x90;
inline constexpr std::uint16_t vk_scroll = 0x91;
// The punctuation keys of the main block, named by what they type on a US keyboard.
inline constexpr std::uint16_t vk_oem_1 = 0xBA;     // ;
inline constexpr std::uint16_t vk_oem_plus = 0xBB;  // =
inline constexpr std::uint16_t vk_oem_comma = 0xBC;
inline constexpr std::uint16_t vk_oem_minus = 0xBD;
inline constexpr std::uint16_t vk_oem_period = 0xBE;
inline constexpr std::uint16_t vk_oem_2 = 0xBF;  // /
inline constexpr std::uint16_t vk_oem_3 = 0xC0;  // `
inline constexpr std::uint16_t vk_oem_4 = 0xDB;  // [
inline constexpr std::uint16_t vk_oem_5 = 0xDC;  // backslash
inline constexpr std::uint16_t vk_oem_6 = 0xDD;  // ]
inline constexpr std::uint16_t vk_oem_7 = 0xDE;  // '

}  // namespace console

// The fields of one console input record that decide whether it is a key press, and which. The
// hardware scan code is left out on purpose: a key is named by what the layout types, as a
// terminal names it (key.hpp, on Alt with a letter), which the virtual-key code and the
// character tell on every keyboard layout.
struct ConsoleRecord {
  std::uint16_t event_type = 0;    // INPUT_RECORD::EventType
  bool key_down = false;           // KEY_EVENT_RECORD::bKeyDown
  std::uint16_t virtual_key = 0;   // KEY_EVENT_RECORD::wVirtualKeyCode
  char16_t character = 0;          // KEY_EVENT_RECORD::uChar.UnicodeChar
  std::uint32_t control_keys = 0;  // KEY_EVENT_RECORD::dwControlKeyState
};

// Whether the character on the release of Alt is a key press.
enum class AltRelease : std::uint8_t {
  not_held,   // no press of Alt read since its last release (nor of an Alt held before reading)
  character,  // Alt pressed, and no key read since its press or since the last keypad digit
  after_key,  // a key read with Alt held, and no keypad digit typed since
};

// What the records read so far leave for the next one.
struct ConsolePending {
  // The first half of a character outside the Basic Multilingual Plane, waiting for its second
  // half; 0 for none. A half that does not come in pair is no character and is dropped.
  char16_t high_surrogate = 0;
  // What the release of Alt carries. Windows delivers a character there as Alt's own: the one
  // Alt with keypad digits composed (the PC's Alt+number entry), and a pasted character, which
  // the console writes as Alt's press and its release carrying the character (with the keypad
  // digits of its code only when the character is one byte of the output code page). After a
  // key read with Alt held, the character there is no key: Windows gives none, and wine repeats
  // Alt+x's x.
  AltRelease alt_release = AltRelease::not_held;
  constexpr bool operator==(const ConsolePending&) const noexcept = default;
};

struct ConsoleDecoded {
  std::optional<Key> key{};  // the key the record completes; otherwise read the next record
  ConsolePending pending{};  // to pass with the next record
};

// Decodes one record. `pending` is what the previous record's answer left in its pending (the
// default at the first record). The answer depends on nothing but the arguments.
[[nodiscard]] ConsoleDecoded decode_console_record(const ConsoleRecord& record,
                                                   ConsolePending pending) noexcept;

}  // namespace demo

#endif  // DEMO_KEYS_CONSOLE_KEY_DECODER_HPP
