// A test stand-in, preloaded into the program: a terminal that ignores the local modes (c_lflag)
// of the Nth change made with tcsetattr(), N being PARTIAL_TCSETATTR_CALL, while it takes the
// rest of that change and every other change whole. tcsetattr() still reports success, as it
// does when a terminal takes any part of a change.

#include <dlfcn.h>
#include <termios.h>

#include <cstdlib>

namespace {

using TcSetAttr = int (*)(int, int, const termios*);

TcSetAttr real_tcsetattr() {
  // dlsym() hands out every symbol as void*; a cast is the only way back to the function.
  static const auto real =
      reinterpret_cast<TcSetAttr>(::dlsym(RTLD_NEXT, "tcsetattr"));  // NOLINT(*reinterpret-cast)
  return real;
}

long partial_call() {
  const char* call = std::getenv("PARTIAL_TCSETATTR_CALL");
  return call == nullptr ? 0 : std::strtol(call, nullptr, 10);
}

long calls = 0;

}  // namespace

// The C library declares it with reserved parameter names, which this definition cannot use.
extern "C" int tcsetattr(int fd, int action,  // NOLINT(*inconsistent-declaration-parameter-name)
                         const termios* mode) {
  termios taken = *mode;
  if (++calls == partial_call()) {
    termios current{};
    if (::tcgetattr(fd, &current) == 0) {
      taken.c_lflag = current.c_lflag;
    }
  }
  return real_tcsetattr()(fd, action, &taken);
}
