// A test driver built from the program's own key-reading sources: it calls read_key() twice, as
// a program that wants the second code of a key without a character does, and prints each code
// on a line of its own as soon as the call returns. After a character the second call would wait
// for another key, so it is made only after a 0, unless the first argument is "--always"; a
// number after it is how many calls to make in all, each printed.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

#include "demo/read_key.hpp"

int main(int argc, char** argv) {
  const std::span<char*> arguments(argv, static_cast<std::size_t>(argc));
  const bool always = arguments.size() > 1 && std::string_view(arguments[1]) == "--always";
  const int first = demo::read_key();
  std::printf("%d\n", first);
  (void)std::fflush(stdout);
  const long calls = always && arguments.size() > 2 ? std::strtol(arguments[2], nullptr, 10) : 2;
  for (long call = 2; call <= calls && (first == 0 || always); ++call) {
    std::printf("%d\n", demo::read_key());
    (void)std::fflush(stdout);
  }
  return 0;
}
