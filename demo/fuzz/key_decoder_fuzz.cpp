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
// the same keys.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "demo/fuzz/held_codes.hpp"
#include "demo/keys/key_buffer.hpp"
#include "demo/keys/key_decoder.hpp"
#include "demo/keys/pc_keys.hpp"

namespace {

using demo::Context;
using demo::Decoded;
using demo::Verdict;

constexpr std::uint8_t length_bits = 0x3F;
constexpr std::uint8_t wait_runs_out = 0x40;

struct Piece {
  std::span<const std::uint8_t> bytes;
  bool wait_over_after = false;
};

// A finding: libFuzzer reports the input that led to it.
void require(bool holds) {
  if (!holds) {
    std::abort();
  }
}

// The keys, as the codes successive reads return: a key without a character as 0 and its code.
using Keys = std::vector<int>;

void check_key(const Decoded& decoded, Keys& keys) {
  const demo::PcCode code = demo::pc_code(decoded.key);
  if (code.character == 0) {
    if (code.scan == 0) {
      return;  // a combination without a PC code: no key press
    }
    require(demo::test::held_codes.at(code.scan));
    keys.push_back(0);
    keys.push_back(code.scan);
    return;
  }
  require(code.scan == 0);
  require(code.character <= 0x10FFFF);
  require(code.character < 0xD800 || code.character > 0xDFFF);  // no UTF-16 surrogate
  keys.push_back(static_cast<int>(code.character));
}

// decode_key() over every byte that has arrived and not been used, as a reader that reads all it
// can would call it.
class WholeReader {
 public:
  void arrive(std::span<const std::uint8_t> bytes) {
    pending.insert(pending.end(), bytes.begin(), bytes.end());
    decode(false);
  }

  void wait_over() {
    decode(true);
    require(pending.empty());
    context = Context::key_start;
  }

  [[nodiscard]] const Keys& keys() const { return found; }

 private:
  void decode(bool wait_over) {
    while (!pending.empty()) {
      // A fresh copy sized to the bytes, on the heap, where AddressSanitizer guards its end.
      const std::vector<std::uint8_t> copy(pending.begin(), pending.end());
      const std::size_t size = copy.size();
      const Decoded decoded =
          demo::decode_key(copy, demo::Situation{.wait_over = wait_over, .context = context});
      if (decoded.verdict == Verdict::more) {
        require(!wait_over && decoded.used == 0 && size < demo::longest_sequence);
        return;
      }
      require(decoded.used >= 1 && decoded.used <= size);  // progress, within the bytes given
      pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(decoded.used));
      context = decoded.next;
      if (decoded.verdict == Verdict::key) {
        require(decoded.next == Context::key_start);
        check_key(decoded, found);
      }
    }
  }

  std::vector<std::uint8_t> pending;
  Context context = Context::key_start;
  Keys found;
};

// KeyBuffer, fed one byte at a time and emptied after each, as the terminal reader does.
Keys keys_byte_by_byte(std::span<const Piece> pieces) {
  demo::KeyBuffer buffer;
  Keys keys;
  const auto take_keys = [&buffer, &keys] {
    while (const std::optional<int> key = buffer.next_key()) {
      keys.push_back(*key);
    }
  };
  for (const Piece& piece : pieces) {
    for (const std::uint8_t byte : piece.bytes) {
      buffer.push(byte);
      take_keys();
    }
    if (piece.wait_over_after && buffer.mid_key()) {
      buffer.wait_over();
      take_keys();
      require(!buffer.mid_key());
    }
  }
  return keys;
}

Keys keys_piece_by_piece(std::span<const Piece> pieces) {
  WholeReader reader;
  for (const Piece& piece : pieces) {
    reader.arrive(piece.bytes);
    if (piece.wait_over_after) {
      reader.wait_over();
    }
  }
  return reader.keys();
}

Keys keys_between_waits(std::span<const Piece> pieces) {
  WholeReader reader;
  std::vector<std::uint8_t> joined;
  for (const Piece& piece : pieces) {
    joined.insert(joined.end(), piece.bytes.begin(), piece.bytes.end());
    if (piece.wait_over_after) {
      reader.arrive(joined);
      reader.wait_over();
      joined.clear();
    }
  }
  reader.arrive(joined);
  reader.wait_over();
  return reader.keys();
}

std::vector<Piece> pieces_of(std::span<const std::uint8_t> input) {
  std::vector<Piece> pieces;
  while (!input.empty()) {
    const std::uint8_t header = input.front();
    input = input.subspan(1);
    const std::size_t length = std::min<std::size_t>(header & length_bits, input.size());
    pieces.push_back(
        {.bytes = input.first(length), .wait_over_after = (header & wait_runs_out) != 0});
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
  const Keys expected = keys_piece_by_piece(pieces);
  require(keys_byte_by_byte(pieces) == expected);
  require(keys_between_waits(pieces) == expected);
  return 0;
}
