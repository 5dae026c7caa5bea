#ifndef DEMO_TESTS_KEY_READING_HPP
#define DEMO_TESTS_KEY_READING_HPP

// Reading keys from bytes, for the table tests and the fuzz targets. KeyReader reads as
// read_key() does: the bytes pass through KeyBuffer, the wait is reported only when a key has
// begun (the reader waits for a next byte only then), and each key's codes come from KeyCodes,
// call after call. WholeDecoder calls decode_key() itself, on every byte that has arrived, and
// checks the contract of each answer; as long as no key or sequence is longer than a reader
// holds, it must find the same keys.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "demo/keys/key.hpp"
#include "demo/keys/key_buffer.hpp"
#include "demo/keys/key_decoder.hpp"
#include "demo/keys/pc_keys.hpp"

namespace demo::test {

// The codes successive read_key() calls return: a key without a character as 0 and its code.
using Codes = std::vector<int>;

// A key as a person reads it: U+0071 Shift, or name 18 Ctrl.
inline std::string describe(const Key& key) {
  std::ostringstream out;
  if (key.name == KeyName::character) {
    out << "U+" << std::hex << static_cast<std::uint32_t>(key.character) << std::dec;
  } else {
    out << "name " << static_cast<int>(key.name);
  }
  out << (key.modifiers.has(Modifier::shift) ? " Shift" : "")
      << (key.modifiers.has(Modifier::alt) ? " Alt" : "")
      << (key.modifiers.has(Modifier::ctrl) ? " Ctrl" : "");
  return out.str();
}

// The codes of one key: nothing for a combination without a code.
inline Codes codes_of(const Key& key) {
  KeyCodes codes;
  Codes returned;
  if (const std::optional<int> first = codes.press(key)) {
    returned.push_back(*first);
    if (const std::optional<int> held = codes.take_held()) {
      returned.push_back(*held);
    }
  }
  return returned;
}

class KeyReader {
 public:
  explicit KeyReader(std::uint8_t erase = 0x7F) { buffer.set_erase(erase); }

  // Bytes that arrive in one read, within the wait; the keys they complete are taken after it.
  // KeyBuffer holds at most longest_sequence of them.
  void arrive(std::string_view bytes) {
    for (const char byte : bytes) {
      buffer.push(static_cast<std::uint8_t>(byte));
    }
    take();
  }

  // Bytes that arrive one by one, each taken as it comes, as read_key() reads them.
  void arrive_byte_by_byte(std::string_view bytes) {
    for (const char byte : bytes) {
      arrive(std::string_view(&byte, 1));
    }
  }

  // The wait for a next byte runs out, where the reader waits: after a key has begun.
  void wait() {
    if (buffer.mid_key()) {
      buffer.wait_over();
      take();
    }
  }

  [[nodiscard]] const std::vector<Key>& keys() const { return read_keys; }
  [[nodiscard]] const Codes& codes() const { return read_codes; }
  [[nodiscard]] bool mid_key() const { return buffer.mid_key(); }

 private:
  void take() {
    while (const std::optional<Key> key = buffer.next_key()) {
      read_keys.push_back(*key);
      const Codes key_codes = codes_of(*key);
      read_codes.insert(read_codes.end(), key_codes.begin(), key_codes.end());
    }
  }

  KeyBuffer buffer;
  std::vector<Key> read_keys;
  Codes read_codes;
};

class WholeDecoder {
 public:
  explicit WholeDecoder(std::uint8_t erase_character = 0x7F) : erase(erase_character) {}

  void arrive(std::string_view bytes) {
    pending.insert(pending.end(), bytes.begin(), bytes.end());
    decode(false);
  }

  void wait() { decode(true); }

  [[nodiscard]] const std::vector<Key>& keys() const { return found; }
  // Whether a key or sequence ran past what a reader holds, so that KeyBuffer drops it where
  // this decodes it whole.
  [[nodiscard]] bool overlong() const { return too_long; }
  // The first answer that broke decode_key()'s contract, described; empty if none did.
  [[nodiscard]] const std::string& fault() const { return broken; }

 private:
  void decode(bool wait_over) {
    while (!pending.empty()) {
      // A fresh copy sized to the bytes, on the heap, where AddressSanitizer guards its end.
      const std::vector<std::uint8_t> copy(pending.begin(), pending.end());
      const Decoded decoded = decode_key(copy, wait_over, erase);
      if (decoded.verdict == Verdict::more) {
        too_long = too_long || copy.size() >= longest_sequence;
        if (wait_over || decoded.used != 0) {
          fail("more after the wait, or with bytes used");
        }
        return;
      }
      if (decoded.used == 0 || decoded.used > copy.size()) {
        fail("a key or skip that uses no byte, or more than it was given");
        return;
      }
      too_long = too_long || decoded.used > longest_sequence;
      if (decoded.verdict == Verdict::key) {
        if (canonical(decoded.key) != decoded.key) {
          fail("a key that is not canonical");
        }
        found.push_back(decoded.key);
      }
      pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(decoded.used));
    }
  }

  void fail(std::string_view what) {
    if (broken.empty()) {
      broken = std::string(what) + " (" + std::to_string(pending.size()) + " bytes pending)";
    }
  }

  std::uint8_t erase;
  std::vector<std::uint8_t> pending;
  std::vector<Key> found;
  bool too_long = false;
  std::string broken;
};

}  // namespace demo::test

namespace demo {

// How GoogleTest prints a Key, found by argument-dependent lookup.
inline void PrintTo(const Key& key, std::ostream* out) {
  *out << test::describe(key);
}

}  // namespace demo

#endif  // DEMO_TESTS_KEY_READING_HPP
