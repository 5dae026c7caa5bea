#ifndef DEMO_KEYS_KEY_DECODER_HPP
#define DEMO_KEYS_KEY_DECODER_HPP

// Turning the bytes a terminal sends into keys: a pure function, with no I/O, no clock and no
// state of its own. What must survive from one call to the next (the bytes of a key still
// arriving, a sequence being skipped) is kept by its caller, KeyBuffer.
//
// Every encoding of a key decodes into the same Key (key.hpp): a character, or a control
// character, as it is (UTF-8, or a byte that begins no valid UTF-8 sequence as its Latin-1
// value); Escape before a key, which is Alt; the control sequences ESC [ (CSI) and ESC O (SS3)
// and their 8-bit forms, parsed by the ECMA-48 grammar into parameters and a final byte, whose
// meaning is one row of a table. The tables hold the sequences of xterm and its descendants,
// rxvt, the Linux console, st, screen and tmux, with xterm's modifier parameters, xterm's
// CSI 27;m;c~ and kitty's CSI c;m u. docs/keys.md says which terminal sends what. Strings (OSC,
// DCS, APC, PM, SOS), mouse and focus reports, paste brackets, key releases and sequences that
// name no key are consumed whole and skipped.

#include <cstddef>
#include <cstdint>
#include <span>

#include "demo/keys/key.hpp"

namespace demo {

// decode_key() never asks to see more bytes than this at once, nor looks at more: a sequence or
// string that grows longer without ending is skipped, and so is the rest of it as it arrives.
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
  string_tail,    // inside a string (OSC, DCS, ...) whose first bytes were skipped likewise
};

// What decode_key() is told besides the bytes.
struct Situation {
  // No further byte arrived within the wait after the last of the bytes, so that they are all
  // the key will get: decode_key() then answers key or skip, never more.
  bool wait_over = false;
  Context context = Context::key_start;
  // The terminal's erase character (VERASE of its mode), which its Backspace key sends; 0 when
  // the terminal has none. DEL or ^H otherwise is Ctrl+Backspace or Ctrl+H.
  std::uint8_t erase = 0x7F;
};

struct Decoded {
  Verdict verdict = Verdict::more;
  std::size_t used = 0;               // bytes consumed, at least 1 for key and skip, 0 for more
  Key key{};                          // with Verdict::key
  Context next = Context::key_start;  // where the bytes after the first `used` stand
};

// Decodes the key at the start of `bytes`, the bytes received so far from the first byte of the
// key on. It answers more only for fewer than `longest_sequence` bytes, and for empty `bytes`.
// The answer depends on nothing but its arguments: the same bytes give the same keys however
// they were split across reads.
[[nodiscard]] Decoded decode_key(std::span<const std::uint8_t> bytes,
                                 const Situation& situation) noexcept;

}  // namespace demo

#endif  // DEMO_KEYS_KEY_DECODER_HPP
