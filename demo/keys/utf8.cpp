#include "demo/keys/utf8.hpp"

namespace demo {
namespace {

// The number of bytes of the UTF-8 sequence that `lead` begins, or 0 when it begins none.
constexpr std::size_t utf8_length(std::uint8_t lead) noexcept {
  if (lead < 0x80) {
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    return 2;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    return 4;
  }
  return 0;  // a continuation byte, an overlong lead (C0, C1) or beyond U+10FFFF (F5..FF)
}

// Whether `byte` may stand at `index` of the sequence that `lead` begins. The narrower ranges
// after E0, ED, F0 and F4 shut out overlong forms, surrogates and code points past U+10FFFF.
constexpr bool continues(std::uint8_t lead, std::size_t index, std::uint8_t byte) noexcept {
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (index == 1) {
    switch (lead) {
      case 0xE0:
        low = 0xA0;
        break;
      case 0xED:
        high = 0x9F;
        break;
      case 0xF0:
        low = 0x90;
        break;
      case 0xF4:
        high = 0x8F;
        break;
      default:
        break;
    }
  }
  return byte >= low && byte <= high;
}

}  // namespace

Utf8 decode_utf8(std::span<const std::uint8_t> bytes) noexcept {
  const std::uint8_t lead = bytes[0];
  const std::size_t length = utf8_length(lead);
  if (length == 0) {
    return {};
  }
  if (length == 1) {
    return {.status = Utf8::Status::whole, .code = lead, .length = 1};
  }
  char32_t code = lead & (0x7FU >> length);
  for (std::size_t index = 1; index < length; ++index) {
    if (index == bytes.size()) {
      return {.status = Utf8::Status::cut, .code = 0, .length = 0};
    }
    if (!continues(lead, index, bytes[index])) {
      return {};
    }
    code = (code << 6U) | (bytes[index] & 0x3FU);
  }
  return {.status = Utf8::Status::whole, .code = code, .length = length};
}

}  // namespace demo
