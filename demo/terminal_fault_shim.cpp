// A test stand-in, preloaded into the program, for a terminal that misbehaves on request:
// - TERMINAL_FAULT_PARTIAL_CHANGE=N: the Nth change made with tcsetattr() keeps the terminal's
//   local modes (c_lflag) as they were while it takes the rest, and still reports success, as
//   tcsetattr() does when a terminal takes any part of a change;
// - TERMINAL_FAULT_UNREADABLE_MODE=1: tcgetattr() fails, as on a device that is no terminal.

#include <dlfcn.h>
#include <termios.h>

#include <cerrno>
#include <cstdlib>

namespace {

template <typename Function>
Function next_definition(const char* name) {
  // dlsym() hands out every symbol as void*; a cast is the only way back to the function.
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));  // NOLINT(*reinterpret-cast)
}

long setting(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? 0 : std::strtol(value, nullptr, 10);
}

using TcGetAttr = int (*)(int, termios*);
using TcSetAttr = int (*)(int, int, const termios*);

long changes = 0;

}  // namespace

// The C library declares these with reserved parameter names, which a definition cannot use.
// NOLINTBEGIN(*inconsistent-declaration-parameter-name)

extern "C" int tcgetattr(int fd, termios* mode) {
  static const auto real = next_definition<TcGetAttr>("tcgetattr");
  if (setting("TERMINAL_FAULT_UNREADABLE_MODE") != 0) {
    errno = ENOTTY;
    return -1;
  }
  return real(fd, mode);
}

extern "C" int tcsetattr(int fd, int action, const termios* mode) {
  static const auto real_get = next_definition<TcGetAttr>("tcgetattr");
  static const auto real_set = next_definition<TcSetAttr>("tcsetattr");
  termios taken = *mode;
  termios current{};
  if (++changes == setting("TERMINAL_FAULT_PARTIAL_CHANGE") && real_get(fd, &current) == 0) {
    taken.c_lflag = current.c_lflag;
  }
  return real_set(fd, action, &taken);
}

// NOLINTEND(*inconsistent-declaration-parameter-name)
