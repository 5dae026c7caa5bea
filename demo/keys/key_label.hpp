#ifndef DEMO_KEYS_KEY_LABEL_HPP
#define DEMO_KEYS_KEY_LABEL_HPP

// A key as a person reads it, for the key viewer: its modifiers and its name, "Ctrl+Up",
// "Shift+q", "Alt+Shift+1", "Space", "U+00E9 é". Plain text in a fixed buffer, no allocation.

#include <array>
#include <cstddef>
#include <string_view>

#include "demo/keys/key.hpp"

namespace demo {

// What a key is called: "Up", "Page Down", "F5", "Keypad /"; empty for KeyName::character.
[[nodiscard]] std::string_view name_of(KeyName name) noexcept;

class KeyLabel {
 public:
  explicit KeyLabel(const Key& key) noexcept;
  [[nodiscard]] std::string_view text() const noexcept { return {characters.data(), size}; }

 private:
  void append(std::string_view piece) noexcept;
  void append_utf8(char32_t character) noexcept;

  // Room for the longest label: three modifiers, U+10FFFF and its four bytes.
  std::array<char, 40> characters{};
  std::size_t size = 0;
};

}  // namespace demo

#endif  // DEMO_KEYS_KEY_LABEL_HPP
