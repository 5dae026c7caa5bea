// A libFuzzer target for turning bytes into keys. The input is a byte stream cut into pieces as
// reads might deliver it, and marked where the wait for a key's next byte runs out:
//
//   input := piece*
//   piece := header byte*      the header's low 6 bits give the number of bytes that follow
//                              (fewer at the end of the input); its bit 0x40 says the wait ran
//                              out after them; bit 0x80 is not used
//
// The stream is decoded three ways: byte by byte through KeyBuffer, as the terminal reader does;
// piece by piece, with decode_key() seeing every byte that has arrived; and with the pieces
// between two waits joined. Each call must keep the decoder's contract, and all three must give
// the same keys, unless a sequence runs past what KeyBuffer holds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "demo/keys/key.hpp"
#include "demo/tests/held_codes.hpp"
#include "demo/tests/key_reading.hpp"

namespace {

constexpr std::uint8_t length_bits = 0x3F;
constexpr std::uint8_t wait_runs_out = 0x40;

struct Piece {
  std::string bytes;
  bool wait_over_after = false;
};

// A finding: libFuzzer reports the input that led to it.
void require(bool holds) {
  if (!holds) {
    std::abort();
  }
}

// What every key read keeps to: its codes are a Unicode scalar value, or 0 and a code the BIOS
// holds; a combination without a code gives none.
void check_codes(const std::vector<demo::Key>& keys) {
  for (const demo::Key& key : keys) {
    require(demo::canonical(key) == key);
    const demo::test::Codes codes = demo::test::codes_of(key);
    if (codes.empty()) {
      continue;
    }
    if (codes.front() == 0) {
      require(codes.size() == 2 && demo::test::held_codes.at(static_cast<std::size_t>(codes[1])));
    } else {
      require(codes.size() == 1 && codes[0] <= 0x10FFFF);
      require(codes[0] < 0xD800 || codes[0] > 0xDFFF);  // no UTF-16 surrogate
    }
  }
}

// The keys KeyBuffer reads, fed one byte at a time and emptied after each, as the terminal
// reader does.
std::vector<demo::Key> keys_byte_by_byte(std::span<const Piece> pieces) {
  demo::test::KeyReader reader;
  for (const Piece& piece : pieces) {
    reader.arrive_byte_by_byte(piece.bytes);
    if (piece.wait_over_after) {
      reader.wait();
      require(!reader.mid_key());
    }
  }
  return reader.keys();
}

// decode_key() over every byte that has arrived, piece by piece; or with the pieces between two
// waits joined. Each answer must keep the decoder's contract.
demo::test::WholeDecoder decode_whole(std::span<const Piece> pieces, bool join) {
  demo::test::WholeDecoder whole;
  std::string joined;
  for (const Piece& piece : pieces) {
    if (join) {
      joined += piece.bytes;
    } else {
      whole.arrive(piece.bytes);
    }
    if (piece.wait_over_after) {
      whole.arrive(joined);
      joined.clear();
      whole.wait();
    }
  }
  require(whole.fault().empty());
  return whole;
}

std::vector<Piece> pieces_of(std::span<const std::uint8_t> input) {
  std::vector<Piece> pieces;
  while (!input.empty()) {
    const std::uint8_t header = input.front();
    input = input.subspan(1);
    const std::size_t length = std::min<std::size_t>(header & length_bits, input.size());
    const std::span<const std::uint8_t> bytes = input.first(length);
    pieces.push_back({.bytes = std::string(bytes.begin(), bytes.end()),
                      .wait_over_after = (header & wait_runs_out) != 0});
    input = input.subspan(length);
  }
  // The stream ends with the wait running out, so that every byte is decided.
  if (pieces.empty() || !pieces.back().wait_over_after) {
    pieces.push_back({.bytes = {}, .wait_over_after = true});
  }
  return pieces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<Piece> pieces = pieces_of({data, size});
  const std::vector<demo::Key> keys = keys_byte_by_byte(pieces);
  check_codes(keys);
  const demo::test::WholeDecoder by_piece = decode_whole(pieces, false);
  const demo::test::WholeDecoder joined = decode_whole(pieces, true);
  // A sequence longer than KeyBuffer holds is dropped there and decoded whole here: only short
  // ones must read the same.
  if (!by_piece.overlong() && !joined.overlong()) {
    require(by_piece.keys() == keys);
    require(joined.keys() == keys);
  }
  return 0;
}
