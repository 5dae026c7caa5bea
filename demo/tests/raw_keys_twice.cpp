// A test driver built from the key viewer's sources: a second RawKeys made while a first one
// holds the terminal, a key read through the first once the second is gone, and one more RawKeys
// once the first is gone too. It prints whether the first two were raw ("1 0" when only the
// first was), after the second is destroyed; then the code of the key read; then whether the
// last one was raw.

#include <cstdio>
#include <optional>

#include "demo/key_press.hpp"

int main() {
  {
    demo::RawKeys first;
    bool second_raw = false;
    {
      const demo::RawKeys second;
      second_raw = second.is_raw();
    }
    std::printf("%d %d\n", first.is_raw() ? 1 : 0, second_raw ? 1 : 0);
    (void)std::fflush(stdout);
    const std::optional<demo::KeyPress> press = demo::read_key_press(first);
    std::printf("%d\n", press && press->code ? *press->code : -1);
  }
  const demo::RawKeys again;
  std::printf("%d\n", again.is_raw() ? 1 : 0);
  return 0;
}
