// A libFuzzer target that knows which key each input is: the input chooses keys, the terminal
// family that sends each, and where the read splits its bytes; the encoder (key_encoder.hpp)
// gives the bytes, KeyBuffer reads them back, and the codes read must be the codes of the keys
// sent.
//
//   input  := choice*
//   choice := key-low key-high family split    four bytes: the key (of all_keys()), the
//                                              family, and the byte after which the first read
//                                              ends (modulo the number of bytes + 1)
//
// The keys follow one another without a wait, as a terminal sends keys typed faster than they
// are read; the wait runs out after a key only where the reader would wait for more.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "demo/fuzz/key_encoder.hpp"
#include "demo/keys/key_buffer.hpp"
#include "demo/keys/pc_keys.hpp"

namespace {

using Codes = std::vector<int>;

// A finding: libFuzzer reports the input that led to it.
void require(bool holds) {
  if (!holds) {
    std::abort();
  }
}

void append_codes(demo::PcCode code, Codes& codes) {
  if (code.character != 0) {
    codes.push_back(static_cast<int>(code.character));
  } else if (code.scan != 0) {
    codes.push_back(0);
    codes.push_back(code.scan);
  }
}

constexpr std::size_t choice_size = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<demo::Key> keys = demo::test::all_keys();
  demo::KeyBuffer buffer;
  Codes expected;
  Codes got;
  const auto take = [&buffer, &got] {
    while (const std::optional<int> code = buffer.next_key()) {
      got.push_back(*code);
    }
  };
  std::span<const std::uint8_t> input{data, size};
  for (; input.size() >= choice_size; input = input.subspan(choice_size)) {
    const std::size_t index = input[0] | (static_cast<std::size_t>(input[1]) << 8U);
    const demo::Key& key = keys.at(index % keys.size());
    const demo::test::Family family =
        demo::test::all_families.at(input[2] % demo::test::all_families.size());
    const std::optional<demo::test::Bytes> bytes = demo::test::encode(key, family);
    if (!bytes) {
      continue;
    }
    const std::size_t split = input[3] % (bytes->size() + 1);
    for (std::size_t byte = 0; byte < bytes->size(); ++byte) {
      buffer.push(static_cast<std::uint8_t>((*bytes)[byte]));
      if (byte + 1 == split || byte + 1 == bytes->size()) {
        take();
      }
    }
    if (buffer.mid_key()) {
      buffer.wait_over();
      take();
    }
    require(!buffer.mid_key());
    append_codes(demo::pc_code(key), expected);
    // Each key is read whole before the next begins.
    require(got == expected);
  }
  return 0;
}
