#include "demo/keys/key_buffer.hpp"

#include <algorithm>
#include <cassert>
#include <cstddef>

namespace demo {

std::optional<Key> KeyBuffer::next_key() noexcept {
  while (size > 0) {
    if (dropping != Unfinished::key) {
      const Rest rest = skip_rest(buffered(), dropping);
      drop(rest.used);
      if (!rest.ended && !wait_ran_out) {
        return std::nullopt;
      }
      // Ended, or cut off by the wait, which also drops an Escape that might have begun ST.
      dropping = Unfinished::key;
      if (!rest.ended) {
        drop(size);
      }
      continue;
    }
    const Decoded decoded = decode_key(buffered(), wait_ran_out, erase);
    if (decoded.verdict == Verdict::more) {
      if (size < bytes.size()) {
        return std::nullopt;
      }
      // Too long for any key: drop it, and its rest as it arrives. The last byte is left for
      // skip_rest(), which keeps an Escape that may begin the string's terminator.
      assert(decoded.unfinished != Unfinished::key);
      dropping = decoded.unfinished;
      drop(size - 1);
      continue;
    }
    if (decoded.verdict == Verdict::key) {
      std::copy_n(bytes.begin(), decoded.used, key_bytes.begin());
      key_size = decoded.used;
      drop(decoded.used);
      return decoded.key;
    }
    drop(decoded.used);
  }
  return std::nullopt;
}

bool KeyBuffer::mid_key() const noexcept {
  return size > 0 || dropping != Unfinished::key;
}

void KeyBuffer::push(std::uint8_t byte) noexcept {
  assert(room() > 0 && "no more bytes are pushed than room() says");
  bytes.at(size++) = byte;
  wait_ran_out = false;
}

void KeyBuffer::wait_over() noexcept {
  wait_ran_out = true;
  if (size == 0) {
    dropping = Unfinished::key;  // a long sequence or string ended unfinished
  }
}

void KeyBuffer::drop(std::size_t count) noexcept {
  std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(count),
            bytes.begin() + static_cast<std::ptrdiff_t>(size), bytes.begin());
  size -= count;
}

}  // namespace demo
