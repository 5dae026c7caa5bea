#ifndef DEMO_KEY_DECODER_HPP
#define DEMO_KEY_DECODER_HPP

// Turning the bytes a terminal sends into keys: a pure function, with no I/O and no clock.
//
// Input is taken as UTF-8. A character returns its code point; a byte that does not begin a valid
// UTF-8 sequence returns its own value (its Latin-1 code point). Cursor, editing and function keys
// return 0 with their PC scan code (see pc_keys.hpp), from the sequences that xterm and its
// descendants, rxvt, the Linux console, screen and tmux send, in both cursor-key modes and with
// modifier parameters, and from kitty's and xterm's "CSI u" and "CSI 27;m;c~" key reports. Escape
// followed at once by a key is that key with Alt, but for '[' and 'O', which begin sequences: a
// sequence still unfinished when the wait runs out is dropped, never returned as Escape or Alt
// with its tail left behind. Anything else that starts with Escape (mouse and focus reports,
// paste brackets, key releases, unknown sequences) is consumed whole and skipped.

#include <cstddef>
#include <cstdint>
#include <span>

namespace demo {

// decode_key() never asks to see more bytes than this at once, nor looks at more: a control
// sequence that grows longer without ending is skipped, and so is the rest of it as it arrives.
inline constexpr std::size_t longest_sequence = 32;

enum class Verdict : std::uint8_t {
  key,   // bytes [0, used) are one key press
  more,  // the bytes begin a key that is not complete yet
  skip,  // bytes [0, used) are no key press: drop them and decode what follows
};

// Where the bytes handed to decode_key() stand.
enum class Context : std::uint8_t {
  key_start,      // at the first byte of a key
  sequence_tail,  // inside a control sequence whose first bytes were skipped for being too long
};

struct Decoded {
  Verdict verdict = Verdict::more;
  std::size_t used = 0;  // bytes consumed, at least 1 for key and skip, 0 for more
  int code = 0;          // key: the character's code point, or 0 for a key without a character
  int held = 0;          // key with code 0: its PC scan code, which a following read returns
  Context next = Context::key_start;  // where the bytes after the first `used` stand
};

// Decodes the key at the start of `bytes`, which are the bytes received so far from the first
// byte of the key on. `wait_over` says that no further byte arrived within the wait after the
// last of them, so that these bytes are all the key will get: decode_key() then answers key or
// skip, never more. It answers more only for fewer than `longest_sequence` bytes, and for empty
// `bytes`. The answer depends on nothing but its arguments: the same bytes give the same keys
// however they were split across reads.
[[nodiscard]] Decoded decode_key(std::span<const std::uint8_t> bytes, bool wait_over,
                                 Context context = Context::key_start) noexcept;

}  // namespace demo

#endif  // DEMO_KEY_DECODER_HPP
