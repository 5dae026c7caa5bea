#ifndef DEMO_KEYS_PC_KEYS_HPP
#define DEMO_KEYS_PC_KEYS_HPP

// The codes of the PC keyboard convention (IBM PC BIOS, INT 16h, the enhanced keyboard call): a
// key reads as its character's code, or, without a character, as 0 followed by a second code,
// mostly the key's scan code, which depends on the Shift, Ctrl or Alt key held with it. When
// several are held, Alt ranks first, then Ctrl, then Shift ("Shift Key Priorities"); the codes
// and that rule, as read_key() gives them, are number-demo(1)'s. Sources: IBM PC/XT Technical
// Reference, keyboard extended functions (101/102-key keyboard); IBM PC and PS/2 BIOS Interface
// Technical Reference (F11, F12).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "demo/keys/key.hpp"

namespace demo {

// What read_key() returns for one key: `character`, or, when that is 0, 0 and then `scan`.
struct PcCode {
  char32_t character = 0;
  std::uint8_t scan = 0;
  constexpr bool operator==(const PcCode&) const noexcept = default;
};

namespace pc {

constexpr PcCode typed(char32_t character) noexcept {
  return {.character = character, .scan = 0};
}
constexpr PcCode scan(std::uint8_t code) noexcept {
  return {.character = 0, .scan = code};
}
inline constexpr PcCode none{};  // the combination has no code: the press is no key at all

// A named key's codes, alone and with each modifier.
struct NamedCodes {
  KeyName key = KeyName::character;
  PcCode plain;
  PcCode shift;
  PcCode ctrl;
  PcCode alt;
};

// clang-format off
inline constexpr std::array<NamedCodes, 33> named_codes{{
    //                            plain          shift          ctrl           alt
    {KeyName::character,          none,          none,          none,          none},
    {KeyName::escape,             typed(27),     typed(27),     typed(27),     scan(1)},
    {KeyName::enter,              typed(13),     typed(13),     typed(10),     scan(28)},
    {KeyName::tab,                typed(9),      scan(15),      scan(148),     scan(165)},
    {KeyName::backspace,          typed(8),      typed(8),      typed(127),    scan(14)},
    {KeyName::f1,                 scan(59),      scan(84),      scan(94),      scan(104)},
    {KeyName::f2,                 scan(60),      scan(85),      scan(95),      scan(105)},
    {KeyName::f3,                 scan(61),      scan(86),      scan(96),      scan(106)},
    {KeyName::f4,                 scan(62),      scan(87),      scan(97),      scan(107)},
    {KeyName::f5,                 scan(63),      scan(88),      scan(98),      scan(108)},
    {KeyName::f6,                 scan(64),      scan(89),      scan(99),      scan(109)},
    {KeyName::f7,                 scan(65),      scan(90),      scan(100),     scan(110)},
    {KeyName::f8,                 scan(66),      scan(91),      scan(101),     scan(111)},
    {KeyName::f9,                 scan(67),      scan(92),      scan(102),     scan(112)},
    {KeyName::f10,                scan(68),      scan(93),      scan(103),     scan(113)},
    {KeyName::f11,                scan(133),     scan(135),     scan(137),     scan(139)},
    {KeyName::f12,                scan(134),     scan(136),     scan(138),     scan(140)},
    // The grey cursor and editing keys: Shift leaves them as they are.
    {KeyName::home,               scan(71),      scan(71),      scan(119),     scan(151)},
    {KeyName::up,                 scan(72),      scan(72),      scan(141),     scan(152)},
    {KeyName::page_up,            scan(73),      scan(73),      scan(132),     scan(153)},
    {KeyName::left,               scan(75),      scan(75),      scan(115),     scan(155)},
    // Keypad 5 without Num Lock; Shift gives its digit, and Alt with the keypad enters codes.
    {KeyName::center,             scan(76),      typed(U'5'),   scan(143),     none},
    {KeyName::right,              scan(77),      scan(77),      scan(116),     scan(157)},
    {KeyName::end,                scan(79),      scan(79),      scan(117),     scan(159)},
    {KeyName::down,               scan(80),      scan(80),      scan(145),     scan(160)},
    {KeyName::page_down,          scan(81),      scan(81),      scan(118),     scan(161)},
    {KeyName::insert,             scan(82),      scan(82),      scan(146),     scan(162)},
    {KeyName::del,                scan(83),      scan(83),      scan(147),     scan(163)},
    {KeyName::keypad_divide,      typed(U'/'),   typed(U'/'),   scan(149),     scan(164)},
    {KeyName::keypad_multiply,    typed(U'*'),   typed(U'*'),   scan(150),     scan(55)},
    {KeyName::keypad_minus,       typed(U'-'),   typed(U'-'),   scan(142),     scan(74)},
    {KeyName::keypad_plus,        typed(U'+'),   typed(U'+'),   scan(144),     scan(78)},
    {KeyName::keypad_enter,       typed(13),     typed(13),     typed(10),     scan(166)},
}};
// clang-format on

// The table is indexed by KeyName: each row stands at its key's place.
static_assert([] {
  for (std::size_t index = 0; index < named_codes.size(); ++index) {
    if (static_cast<std::size_t>(named_codes.at(index).key) != index) {
      return false;
    }
  }
  return named_codes.size() == static_cast<std::size_t>(KeyName::keypad_enter) + 1;
}());

// The Alt codes of the US main block: the first key of each row of us_rows, the rest of the
// row following it.
inline constexpr std::array<std::uint8_t, us_rows.size()> alt_first_codes{120, 16, 30, 43};

// The Alt code of the US key whose unshifted character is `character`, or 0 for a character no
// key of the main block has (Space, the characters of other layouts).
[[nodiscard]] constexpr std::uint8_t alt_code(char32_t character) noexcept {
  const std::optional<UsPlace> place = us_key(character);
  return place ? static_cast<std::uint8_t>(alt_first_codes.at(place->row) + place->column) : 0;
}

// The second code of NUL (Ctrl+2): it has no character code of its own, since 0 announces a
// second code, so it reads as 0 and then 3, the scan code of the 2 key.
inline constexpr std::uint8_t nul_scan = 3;

// Ctrl with the key whose character is `character`: the control character key.hpp's control_of()
// gives (the letters 1..26, [ \ ] 27..29, 6 30, - 31), NUL for 2, which reads as 0 and then 3.
// Ctrl with any other key of the US main block has no code (the BIOS ignores Ctrl+1), and a
// character that no US key types keeps its code, Space among them (Ctrl+Space is 32 on the
// PC too): nothing better can be said of it.
[[nodiscard]] constexpr PcCode ctrl_code(char32_t character) noexcept {
  if (const std::optional<char32_t> control = control_of(character)) {
    return *control == 0 ? scan(nul_scan) : typed(*control);
  }
  return us_key(character) ? none : typed(character);
}

}  // namespace pc

// The codes of `key`, a canonical Key (key.hpp): the one place where a key becomes what
// read_key() returns.
[[nodiscard]] constexpr PcCode pc_code(const Key& key) noexcept {
  const Modifiers modifiers = key.modifiers;
  if (key.name != KeyName::character) {
    const pc::NamedCodes& codes = pc::named_codes.at(static_cast<std::size_t>(key.name));
    if (modifiers.has(Modifier::alt)) {
      return codes.alt;
    }
    if (modifiers.has(Modifier::ctrl)) {
      return codes.ctrl;
    }
    return modifiers.has(Modifier::shift) ? codes.shift : codes.plain;
  }
  const char32_t character = key.character;
  if (modifiers.has(Modifier::alt)) {
    if (const std::uint8_t code = pc::alt_code(character); code != 0) {
      return pc::scan(code);
    }
  }
  if (modifiers.has(Modifier::ctrl)) {
    return pc::ctrl_code(character);
  }
  if (modifiers.has(Modifier::shift)) {
    return pc::typed(us_shifted(character).value_or(character));
  }
  return pc::typed(character);
}

// Which keys a read ends with: read_key() takes only key presses, a combination without a code
// being none; the key viewer takes every key.
enum class Taken : std::uint8_t { key_presses, every_key };

[[nodiscard]] constexpr bool takes(Taken taken, const PcCode& code) noexcept {
  return taken == Taken::every_key || code != pc::none;
}

// The successive returns of read_key(): a key's first code, and at the next call the scan code
// a key without a character holds. Both readers keep one, and the tests read keys through it.
class KeyCodes {
 public:
  // The first code of `key`, holding its second for take_held(); nothing for a key whose
  // combination has no code, which is no key press at all.
  [[nodiscard]] constexpr std::optional<int> press(const Key& key) noexcept {
    return press(pc_code(key));
  }

  // The same for a key whose codes are `code`, worked out already.
  [[nodiscard]] constexpr std::optional<int> press(const PcCode& code) noexcept {
    if (code.character != 0) {
      return static_cast<int>(code.character);
    }
    if (code.scan == 0) {
      return std::nullopt;
    }
    held = code.scan;
    return 0;
  }

  // The code held by the last key pressed, once.
  [[nodiscard]] constexpr std::optional<int> take_held() noexcept {
    if (held == 0) {
      return std::nullopt;
    }
    return std::exchange(held, 0);
  }

 private:
  std::uint8_t held = 0;
};

}  // namespace demo

#endif  // DEMO_KEYS_PC_KEYS_HPP
