#ifndef DEMO_KEYS_UTF8_HPP
#define DEMO_KEYS_UTF8_HPP

// Reading one UTF-8 character from the start of a key's bytes, strictly: an overlong form, a
// surrogate, a code point past U+10FFFF, a lone continuation byte and a lead that nothing may
// follow are no character, as RFC 3629 has it. What such bytes read as is the key decoder's.

#include <cstddef>
#include <cstdint>
#include <span>

namespace demo {

struct Utf8 {
  enum class Status : std::uint8_t {
    whole,    // bytes [0, length) are the character `code`
    cut,      // the bytes end before the character does: its rest may still arrive
    invalid,  // the first byte begins no valid sequence, or a byte that follows breaks it
  };
  Status status = Status::invalid;
  char32_t code = 0;
  std::size_t length = 0;
};

// The UTF-8 character at the start of `bytes`, which hold at least one byte.
[[nodiscard]] Utf8 decode_utf8(std::span<const std::uint8_t> bytes) noexcept;

}  // namespace demo

#endif  // DEMO_KEYS_UTF8_HPP
