// The reference for the program's start-up to raw mode: the smallest program that does what
// number-demo does up to its wait, with the standard output stream it must use. It prints the
// same five lines through std::cout, flushing each as number-demo does, opens the terminal,
// switches it to raw mode with termios and reads one byte, then puts the mode back. No signal
// watch, no decoding. Built and linked as number-demo is (scripts/startup_ratio.py compares the
// two).
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <iostream>

int main() {
  const float a = 2.34F;
  const float b = 3.21F;
  const float difference = 12.223F - 2.211F;
  std::cout << double{a} << std::endl << double{b} << std::endl;
  std::cout << double{b + a} << std::endl;
  std::cout << double{-a} << std::endl;
  std::cout << double{difference} << std::endl;
  const int fd = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  termios saved{};
  if (fd < 0 || ::tcgetattr(fd, &saved) != 0) {
    return -1;
  }
  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT | PARMRK);
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &raw) != 0) {
    return -1;
  }
  unsigned char byte = 0;
  const ssize_t count = ::read(fd, &byte, 1);
  (void)::tcsetattr(fd, TCSANOW, &saved);
  (void)::close(fd);
  return count == 1 ? byte : -1;
}
