#ifndef DEMO_KEYS_TERMINAL_KEYS_HPP
#define DEMO_KEYS_TERMINAL_KEYS_HPP

// What terminals send for their keys, a row per sequence: the tables that give the control
// sequences their meaning, once decode_key() (key_decoder.hpp) has parsed them by ECMA-48's
// grammar. A new terminal's key is a row here, a row in the test tables of key_decoder_test.cpp,
// and a row in the tables of docs/keys.md, which say which terminal sends it and why it wins
// where two terminals disagree.

#include <array>
#include <cstdint>
#include <string_view>

#include "demo/keys/key.hpp"

namespace demo {

// A key named by a final byte, with the modifiers the final implies (rxvt's lower-case arrows).
struct FinalKey {
  std::uint8_t final = 0;
  Key key;
};

// ESC [ x and ESC O x, with modifier parameters: xterm and its descendants, in both cursor-key
// modes, and the Linux console, screen, tmux and st.
inline constexpr std::array<FinalKey, 11> cursor_finals{{
    {'A', named_key(KeyName::up)},
    {'B', named_key(KeyName::down)},
    {'C', named_key(KeyName::right)},
    {'D', named_key(KeyName::left)},
    {'H', named_key(KeyName::home)},
    {'F', named_key(KeyName::end)},
    {'E', named_key(KeyName::center)},
    {'P', named_key(KeyName::f1)},
    {'Q', named_key(KeyName::f2)},
    {'R', named_key(KeyName::f3)},
    {'S', named_key(KeyName::f4)},
}};

// ESC [ x alone: rxvt's Shift+arrows, the Linux console's keypad 5, and Shift+Tab.
inline constexpr std::array<FinalKey, 6> csi_finals{{
    {'a', named_key(KeyName::up, Modifier::shift)},
    {'b', named_key(KeyName::down, Modifier::shift)},
    {'c', named_key(KeyName::right, Modifier::shift)},
    {'d', named_key(KeyName::left, Modifier::shift)},
    {'G', named_key(KeyName::center)},
    {'Z', named_key(KeyName::tab, Modifier::shift)},
}};

// ESC O x: rxvt's Ctrl+arrows; PuTTY's keypad 5 in application cursor mode, with the modifiers
// that ESC O E takes; and the keypad in application mode (left on by another program), whose
// keys other than / * - + and Enter type their characters; its digit keys are keypad_finals'.
inline constexpr std::array<FinalKey, 13> ss3_finals{{
    {'a', named_key(KeyName::up, Modifier::ctrl)},
    {'b', named_key(KeyName::down, Modifier::ctrl)},
    {'c', named_key(KeyName::right, Modifier::ctrl)},
    {'d', named_key(KeyName::left, Modifier::ctrl)},
    {'G', named_key(KeyName::center)},
    {'o', named_key(KeyName::keypad_divide)},
    {'j', named_key(KeyName::keypad_multiply)},
    {'m', named_key(KeyName::keypad_minus)},
    {'k', named_key(KeyName::keypad_plus)},
    {'M', named_key(KeyName::keypad_enter)},
    {'l', character_key(U',')},
    {'X', character_key(U'=')},
    {'I', named_key(KeyName::tab)},
}};

// The keypad's digit keys in application mode, ESC O p..y and ESC O n: the characters they type,
// which keypad_key() turns into their cursor keys with Ctrl.
struct KeypadFinal {
  std::uint8_t final = 0;
  char32_t character = 0;
};

inline constexpr std::array<KeypadFinal, 11> keypad_finals{{
    {'p', U'0'},
    {'q', U'1'},
    {'r', U'2'},
    {'s', U'3'},
    {'t', U'4'},
    {'u', U'5'},
    {'v', U'6'},
    {'w', U'7'},
    {'x', U'8'},
    {'y', U'9'},
    {'n', U'.'},
}};

// Whole sequences after ESC [ that mean a key only as they stand: st's editing keys in its
// normal keypad mode (where the program leaves it), which are ECMA-48's editing functions, and
// the Linux console's F1..F5. ESC [ P is st's Delete, not F1: no terminal sends F1 so without a
// parameter, and with one (ESC [ 1;2P) it is still xterm's F1. st's Ctrl+Delete, ESC [ M, is
// decode_csi_m()'s, as an X10 mouse report begins with the same bytes.
struct ExactKey {
  std::string_view body;  // the bytes after ESC [, up to and with the final byte
  Key key;
};

inline constexpr std::array<ExactKey, 13> exact_csi{{
    {"4h", named_key(KeyName::insert)},
    {"4l", named_key(KeyName::insert, Modifier::shift)},
    {"L", named_key(KeyName::insert, Modifier::ctrl)},
    {"P", named_key(KeyName::del)},
    {"2K", named_key(KeyName::del, Modifier::shift)},
    {"2J", named_key(KeyName::home, Modifier::shift)},
    {"J", named_key(KeyName::end, Modifier::ctrl)},
    {"K", named_key(KeyName::end, Modifier::shift)},
    {"[A", named_key(KeyName::f1)},
    {"[B", named_key(KeyName::f2)},
    {"[C", named_key(KeyName::f3)},
    {"[D", named_key(KeyName::f4)},
    {"[E", named_key(KeyName::f5)},
}};

// Keys numbered by the first parameter of ESC [ n ~ (and of rxvt's ESC [ n $, ^ and @). 25..34
// are F13..F20, which rxvt, and the Linux console with its classic keymap, send for Shift+F3..F10
// (Shift+F1 and Shift+F2 are F11 and F12 there). Keymaps that put Shift+F1 on F13 exist too; one
// reading has to win, and this is the one terminfo's linux and rxvt entries share. 7 and 8 are
// rxvt's Home and End.
struct NumberedKey {
  std::uint8_t number = 0;
  Key key;
};

inline constexpr std::array<NumberedKey, 28> numbered_keys{{
    {1, named_key(KeyName::home)},
    {2, named_key(KeyName::insert)},
    {3, named_key(KeyName::del)},
    {4, named_key(KeyName::end)},
    {5, named_key(KeyName::page_up)},
    {6, named_key(KeyName::page_down)},
    {7, named_key(KeyName::home)},
    {8, named_key(KeyName::end)},
    {11, named_key(KeyName::f1)},
    {12, named_key(KeyName::f2)},
    {13, named_key(KeyName::f3)},
    {14, named_key(KeyName::f4)},
    {15, named_key(KeyName::f5)},
    {17, named_key(KeyName::f6)},
    {18, named_key(KeyName::f7)},
    {19, named_key(KeyName::f8)},
    {20, named_key(KeyName::f9)},
    {21, named_key(KeyName::f10)},
    {23, named_key(KeyName::f11)},
    {24, named_key(KeyName::f12)},
    {25, named_key(KeyName::f3, Modifier::shift)},
    {26, named_key(KeyName::f4, Modifier::shift)},
    {28, named_key(KeyName::f5, Modifier::shift)},
    {29, named_key(KeyName::f6, Modifier::shift)},
    {31, named_key(KeyName::f7, Modifier::shift)},
    {32, named_key(KeyName::f8, Modifier::shift)},
    {33, named_key(KeyName::f9, Modifier::shift)},
    {34, named_key(KeyName::f10, Modifier::shift)},
}};

// The codes of kitty's key reports (CSI code;mods u) and xterm's (CSI 27;mods;code ~ and, with
// formatOtherKeys, CSI code;mods u) that name a key rather than a character: the keys that send a
// C0 control or DEL, and kitty's keypad, which it reports in private-use codes (its digit keys
// begin at kitty_keypad_0). xterm reports Backspace, Tab, Enter and Escape by the byte the key
// sends, Backspace as 8 or 127 as its Backarrow key is set (DECBKM), while Ctrl+H, Ctrl+I and
// Ctrl+M come as the letter with Ctrl (104, 105, 109): so 8, 9, 13, 27 and 127 are those keys,
// with whatever modifiers, never Ctrl with a letter, whatever the erase character. Sources:
// xterm(1), the modifyOtherKeys resource; xterm's "Other Modified Keys" page (modified-keys);
// xterm's ctlseqs, "Backarrow Key Mode"; kitty's keyboard protocol, its table of functional keys.
struct CodeKey {
  std::uint32_t code = 0;
  Key key;
};

// kitty's KP_0..KP_9 and KP_DECIMAL, in the order of keypad_digits (key.hpp), and the first of
// its keypad's cursor keys (KP_LEFT).
inline constexpr std::uint32_t kitty_keypad_0 = 57399;
inline constexpr std::uint32_t kitty_keypad_first_cursor = 57417;

inline constexpr std::array<CodeKey, 23> code_keys{{
    {8, named_key(KeyName::backspace)},
    {9, named_key(KeyName::tab)},
    {13, named_key(KeyName::enter)},
    {27, named_key(KeyName::escape)},
    {127, named_key(KeyName::backspace)},
    {57410, named_key(KeyName::keypad_divide)},
    {57411, named_key(KeyName::keypad_multiply)},
    {57412, named_key(KeyName::keypad_minus)},
    {57413, named_key(KeyName::keypad_plus)},
    {57414, named_key(KeyName::keypad_enter)},
    {57415, character_key(U'=')},
    {57416, character_key(U',')},
    {57417, named_key(KeyName::left)},
    {57418, named_key(KeyName::right)},
    {57419, named_key(KeyName::up)},
    {57420, named_key(KeyName::down)},
    {57421, named_key(KeyName::page_up)},
    {57422, named_key(KeyName::page_down)},
    {57423, named_key(KeyName::home)},
    {57424, named_key(KeyName::end)},
    {57425, named_key(KeyName::insert)},
    {57426, named_key(KeyName::del)},
    {57427, named_key(KeyName::center)},
}};

}  // namespace demo

#endif  // DEMO_KEYS_TERMINAL_KEYS_HPP
