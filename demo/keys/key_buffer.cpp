#include "demo/keys/key_buffer.hpp"

#include <algorithm>
#include <cstddef>
#include <span>
#include <utility>

#include "demo/keys/pc_keys.hpp"

namespace demo {

std::optional<int> KeyBuffer::next_key() noexcept {
  if (held != 0) {
    return std::exchange(held, 0);
  }
  while (size > 0) {
    const Decoded decoded =
        decode_key(std::span<const std::uint8_t>(bytes.data(), size), situation);
    if (decoded.verdict == Verdict::more) {
      return std::nullopt;
    }
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(decoded.used),
              bytes.begin() + static_cast<std::ptrdiff_t>(size), bytes.begin());
    size -= decoded.used;
    situation.context = decoded.next;
    if (decoded.verdict == Verdict::key) {
      const PcCode code = pc_code(decoded.key);
      if (code.character != 0) {
        return static_cast<int>(code.character);
      }
      if (code.scan != 0) {
        held = code.scan;
        return 0;
      }
    }
  }
  return std::nullopt;
}

bool KeyBuffer::mid_key() const noexcept {
  return size > 0 || situation.context != Context::key_start;
}

void KeyBuffer::push(std::uint8_t byte) noexcept {
  if (size == bytes.size()) {
    return;  // cannot happen: decode_key() never waits for more than the buffer holds
  }
  bytes.at(size++) = byte;
  situation.wait_over = false;
}

void KeyBuffer::wait_over() noexcept {
  situation.wait_over = true;
  if (size == 0) {
    situation.context = Context::key_start;  // a sequence or string being skipped ended unfinished
  }
}

}  // namespace demo
