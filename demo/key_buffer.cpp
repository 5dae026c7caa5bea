/*
 * Queues terminal bytes and drains them through decode_key(), keeping the oldest undecoded byte at
 * index 0 and carrying the decoding context from call to call.
 */
#include "demo/key_buffer.hpp"

#include <algorithm>
#include <cstddef>
#include <span>
#include <utility>

namespace demo {

std::optional<int> KeyBuffer::next_key() noexcept {
  if (held_ != 0) {
    return std::exchange(held_, 0);
  }
  while (size_ > 0) {
    const Decoded decoded =
        decode_key(std::span<const std::uint8_t>(bytes_.data(), size_), wait_over_, context_);
    if (decoded.verdict == Verdict::more) {
      return std::nullopt;
    }
    // The ranges may overlap, since the destination starts first. With ESC [ A q, used is 3, so q
    // moves to index 0 and size_ becomes 1.
    std::copy(bytes_.begin() + static_cast<std::ptrdiff_t>(decoded.used),
              bytes_.begin() + static_cast<std::ptrdiff_t>(size_), bytes_.begin());
    size_ -= decoded.used;
    context_ = decoded.next;
    if (decoded.verdict == Verdict::key) {
      held_ = decoded.held;
      return decoded.code;
    }
  }
  return std::nullopt;
}

bool KeyBuffer::mid_key() const noexcept {
  // Inside an overlong sequence's tail the buffer can be empty while more bytes are still due.
  return size_ > 0 || context_ == Context::sequence_tail;
}

void KeyBuffer::push(std::uint8_t byte) noexcept {
  if (size_ == bytes_.size()) {
    return;  // cannot happen: decode_key() never waits for more than the buffer holds
  }
  bytes_.at(size_++) = byte;
  // The expired wait applied only to the bytes before this one.
  wait_over_ = false;
}

void KeyBuffer::wait_over() noexcept {
  wait_over_ = true;
  if (size_ == 0) {
    context_ = Context::key_start;  // a sequence skipped for its length ended without its final
  }
}

}  // namespace demo
