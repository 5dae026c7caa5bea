// A libFuzzer target that knows which key each input is: the input chooses keys, the terminal
// family that sends each, and where the read splits its bytes; the encoder (key_encoder.hpp)
// gives the bytes, KeyBuffer reads them back, and the keys read must be the keys sent.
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
#include <string_view>
#include <vector>

#include "demo/tests/key_encoder.hpp"
#include "demo/tests/key_reading.hpp"

namespace {

// A finding: libFuzzer reports the input that led to it.
void require(bool holds) {
  if (!holds) {
    std::abort();
  }
}

constexpr std::size_t choice_size = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<demo::Key> keys = demo::test::all_keys();
  demo::test::KeyReader reader;
  std::vector<demo::Key> sent;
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
    reader.arrive(std::string_view(*bytes).substr(0, split));
    reader.arrive(std::string_view(*bytes).substr(split));
    reader.wait();
    require(!reader.mid_key());
    sent.push_back(key);
    // Each key is read whole, as the key sent, before the next begins.
    require(reader.keys() == sent);
  }
  return 0;
}
