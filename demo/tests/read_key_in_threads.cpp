// A test driver built from the program's own key-reading sources, as a program with threads of
// its own calls read_key(): "second-thread" starts a thread that blocks no signal and waits,
// as a thread pool's would, and then reads a key in the main thread; "from-thread" reads it in a
// thread of its own while the main thread waits for that thread. Either prints the code on a
// line.

#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>

#include "demo/read_key.hpp"

int main(int argc, char** argv) {
  const std::string_view how = argc > 1 ? argv[1] : "";  // NOLINT(*pointer-arithmetic)
  int code = -2;
  if (how == "second-thread") {
    std::thread waiting([] {
      for (;;) {
        std::this_thread::sleep_for(std::chrono::hours(1));
      }
    });
    waiting.detach();
    code = demo::read_key();
  } else if (how == "from-thread") {
    std::thread reading([&code] { code = demo::read_key(); });
    reading.join();
  } else {
    (void)std::fputs("usage: read_key_in_threads second-thread|from-thread\n", stderr);
    return 2;
  }
  std::printf("%d\n", code);
  (void)std::fflush(stdout);
  return 0;
}
