#include <csignal>
#include <iostream>

#include "demo/read_key.hpp"
#include "number/number.hpp"

// Runs the fixed script: three Numbers, a sum, a negation and a difference, five lines of output,
// then one key press, whose code becomes the exit status.
int main() {
  // A standard output that cannot be written, because its reader has gone (SIGPIPE) or its file
  // has reached the size limit (SIGXFSZ), fails the write, and the stream stays failed, instead of
  // ending the program before its key read.
#if defined(SIGPIPE)
  (void)std::signal(SIGPIPE, SIG_IGN);
#endif
#if defined(SIGXFSZ)
  (void)std::signal(SIGXFSZ, SIG_IGN);
#endif
  using number::Number;
  Number a{};
  Number b{};
  Number c{};

  a.set(2.34F);
  b.set(3.21F);
  std::cout << double{a.get()} << std::endl << double{b.get()} << std::endl;

  c = b + a;
  std::cout << double{c.get()} << std::endl;

  b = -a;
  std::cout << double{b.get()} << std::endl;

  b.set(12.223F);
  a.set(2.211F);
  b = b - a;
  std::cout << double{b.get()} << std::endl;

  return demo::read_key();
}
