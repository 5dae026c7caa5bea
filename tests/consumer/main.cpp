// Checks a few results of Number through the header path users write, built as a user builds
// it: with CMake's number::number, or with `c++ -std=c++20 $(pkg-config --cflags number-demo)`
// and no CMake. It asks the compiler for nothing but what those carry: the include directory and
// C++20 (std::bit_cast below fails to compile without the latter), which number::number asks for
// and the pkg-config user names.
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <number/number.hpp>

namespace {

struct Case {
  const char* what;
  number::Number result;
  std::uint32_t expected_bits;
};

number::Number make(float value) {
  number::Number made{};
  made.set(value);
  return made;
}

}  // namespace

int main() {
  const std::array cases{
      Case{"3.21 + 2.34", make(3.21F) + make(2.34F), 0x40B1999AU},
      Case{"-2.34", -make(2.34F), 0xC015C28FU},
      Case{"12.223 - 2.211", make(12.223F) - make(2.211F), 0x41203126U},
      Case{"-(+0)", -make(0.0F), 0x80000000U},
  };
  int failures = 0;
  for (const Case& check : cases) {
    const auto bits = std::bit_cast<std::uint32_t>(check.result.get());
    if (bits != check.expected_bits) {
      std::printf("%s: bits 0x%08X, expected 0x%08X\n", check.what, static_cast<unsigned>(bits),
                  static_cast<unsigned>(check.expected_bits));
      ++failures;
    }
  }
  std::printf("number::Number: %d of %zu results wrong\n", failures, cases.size());
  return failures == 0 ? 0 : 1;
}
