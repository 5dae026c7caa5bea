// A test driver for the Windows build: prints the output code page of its console, which the key
// viewer switches to UTF-8 for its run and must give back at its end. (chcp shows the input code
// page under wine, which the viewer leaves alone.)

#include <windows.h>

#include <cstdio>

int main() {
  std::printf("output code page %u\n", ::GetConsoleOutputCP());
  return 0;
}
