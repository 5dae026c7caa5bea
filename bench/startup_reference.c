/* The reference for the program's start-up cost: the same five lines, printed by C's printf
   with %g (six significant digits, as the C++ stream's default), each flushed as it ends as the
   program flushes with std::endl, and nothing else: no key read. The values are the program's
   binary32 results, widened to double as the program widens them. */
#include <stdio.h>

int main(void) {
  const float a = 2.34F;
  const float b = 3.21F;
  const float difference = 12.223F - 2.211F;
  printf("%g\n", (double)a);
  fflush(stdout);
  printf("%g\n", (double)b);
  fflush(stdout);
  printf("%g\n", (double)(b + a));
  fflush(stdout);
  printf("%g\n", (double)-a);
  fflush(stdout);
  printf("%g\n", (double)difference);
  fflush(stdout);
  return 0;
}
