#ifndef DEMO_KEYS_KEY_DECODER_HPP
#define DEMO_KEYS_KEY_DECODER_HPP

// Turning the bytes a terminal sends into keys: pure functions, with no I/O, no clock and no
// state of their own. What must survive from one call to the next (the bytes of a key still
// arriving, a long sequence being dropped) is kept by their caller, KeyBuffer.
//
// Every encoding of a press decodes into the same canonical Key (key.hpp): a character (UTF-8,
// utf8.hpp) or a control character; Escape before a key, which is Alt; the control sequences
// ESC [ (CSI) and ESC O (SS3) and their 8-bit forms, parsed by the ECMA-48 grammar into
// parameters and a final byte, whose meaning is one row of a table (terminal_keys.hpp); strings,
// reports and sequences that name no key, which are consumed whole and skipped. What is read from
// which terminal is docs/keys.md's.

#include <cstddef>
#include <cstdint>
#include <span>

#include "demo/keys/key.hpp"

namespace demo {

// The most bytes a reader holds of one key: a control sequence or string that has not ended
// within them is too long to be a key. The reader drops it, and the rest of it as it arrives
// (skip_rest()).
inline constexpr std::size_t longest_sequence = 32;

enum class Verdict : std::uint8_t {
  key,   // bytes [0, used) are one key press
  more,  // the bytes begin a key that is not complete yet
  skip,  // bytes [0, used) are no key press: drop them and decode what follows
};

// What a `more` answer has begun, for a reader that cannot hold the rest.
enum class Unfinished : std::uint8_t {
  key,       // a character or an Escape prefix, a few bytes at most
  sequence,  // a control sequence, which ends with its final byte
  string,    // a string (OSC, DCS, APC, PM, SOS), which ends with ST or BEL
};

struct Decoded {
  Verdict verdict = Verdict::more;
  std::size_t used = 0;  // bytes consumed, at least 1 for key and skip, 0 for more
  Key key{};             // with Verdict::key: a canonical Key (key.hpp)
  Unfinished unfinished = Unfinished::key;  // with Verdict::more
};

// Decodes the key at the start of `bytes`, the bytes received so far from the first byte of the
// key on. `wait_over` says that no further byte arrived within the wait after the last of them,
// so that they are all the key will get: the answer is then key or skip, never more. `erase` is
// the terminal's erase character (VERASE of its mode), which its Backspace key sends, or 0 when
// the terminal has none; DEL or ^H otherwise is Ctrl+Backspace or Ctrl+H. The answer depends on
// nothing but the arguments: the same bytes give the same keys however they were split across
// reads.
[[nodiscard]] Decoded decode_key(std::span<const std::uint8_t> bytes, bool wait_over,
                                 std::uint8_t erase) noexcept;

// How much of `bytes` is the rest of a sequence or string whose start was dropped unfinished.
struct Rest {
  std::size_t used = 0;  // bytes that belong to it
  bool ended = false;    // whether it ended within them; otherwise its rest is still to come
};

// The rest of a `what` (Unfinished::sequence or Unfinished::string) in `bytes`. A sequence ends
// with its final byte, or before any byte that cannot stand in it; a string with ST (ESC \ or
// its 8-bit form) or BEL, or before an Escape that does not begin ST. An Escape at the end of the
// bytes, which may begin ST, is not used: it is decided with the byte after it.
[[nodiscard]] Rest skip_rest(std::span<const std::uint8_t> bytes, Unfinished what) noexcept;

}  // namespace demo

#endif  // DEMO_KEYS_KEY_DECODER_HPP
