#include "demo/posix/raw_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>

namespace demo {
namespace {

// ---------------------------------------------------------------------------------------------
// Modes

// The mode for reading one key: every byte as the key sent it, at once, with nothing echoed.
termios raw_mode(termios mode) noexcept {
  mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);  // Enter reads as 13, unchanged
  mode.c_iflag &= ~static_cast<tcflag_t>(IXON);    // no start/stop control: Ctrl+S, Ctrl+Q are keys
  mode.c_iflag &= ~static_cast<tcflag_t>(ISTRIP);  // all 8 bits, for UTF-8
  mode.c_iflag &= ~static_cast<tcflag_t>(BRKINT);  // a break sends no SIGINT
  mode.c_iflag &= ~static_cast<tcflag_t>(PARMRK);  // a byte 0xFF is not doubled
#if defined(IUCLC)
  mode.c_iflag &= ~static_cast<tcflag_t>(IUCLC);  // no upper to lower case mapping
#endif
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON);  // no line editing: a key is read without Enter
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);    // the key is not shown
  mode.c_lflag &= ~static_cast<tcflag_t>(ISIG);    // Ctrl+C, Ctrl+\ and Ctrl+Z are keys, no signals
  mode.c_lflag &= ~static_cast<tcflag_t>(IEXTEN);  // Ctrl+V and Ctrl+O are keys too
  mode.c_cc[VMIN] = 1;                             // a read returns as soon as one byte is there
  mode.c_cc[VTIME] = 0;                            // and waits for it without a timer
  // Output processing (OPOST) and the line settings (c_cflag) stay as they are.
  return mode;
}

// Switches to `mode` without discarding typed-ahead input (TCSANOW, not TCSAFLUSH), and checks
// it: tcsetattr() reports success when any part of the change was made.
bool apply(int fd, const termios& mode) noexcept {
  int result = 0;
  do {
    result = ::tcsetattr(fd, TCSANOW, &mode);
  } while (result != 0 && errno == EINTR);
  termios actual{};
  return result == 0 && ::tcgetattr(fd, &actual) == 0 && same_mode(actual, mode);
}

// ---------------------------------------------------------------------------------------------
// Waiting

enum class Wait : std::uint8_t { ready, timed_out, interrupted, failed };

// poll() does not support terminal devices on macOS; select() does. NUMBER_DEMO_WAIT_WITH_SELECT
// takes the select() path on other systems too, so that it is built and tested everywhere.
#if defined(__APPLE__) || defined(NUMBER_DEMO_WAIT_WITH_SELECT)
constexpr bool wait_with_select = true;
#else
constexpr bool wait_with_select = false;
#endif

Wait waited(int ready) noexcept {
  if (ready > 0) {
    return Wait::ready;
  }
  if (ready == 0) {
    return Wait::timed_out;
  }
  return errno == EINTR ? Wait::interrupted : Wait::failed;
}

// Waits in the kernel until `fd` can be read (or has hung up), at most `timeout_ms` when that is
// not negative. A signal's handler interrupts it.
Wait poll_readable(int fd, int timeout_ms) noexcept {
  pollfd watched{.fd = fd, .events = POLLIN, .revents = 0};
  return waited(::poll(&watched, 1, timeout_ms));
}

Wait select_readable(int fd, int timeout_ms) noexcept {
  if (fd >= FD_SETSIZE) {
    return Wait::failed;  // an fd_set cannot name it
  }
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(fd, &readable);
  timeval timeout{.tv_sec = timeout_ms / 1000,
                  .tv_usec = static_cast<suseconds_t>(timeout_ms % 1000) * 1000};
  return waited(::select(fd + 1, &readable, nullptr, nullptr, timeout_ms < 0 ? nullptr : &timeout));
}

Wait wait_readable(int fd, int timeout_ms) noexcept {
  return wait_with_select ? select_readable(fd, timeout_ms) : poll_readable(fd, timeout_ms);
}

// ---------------------------------------------------------------------------------------------
// Job control

// Whether `stop` stops this process: at its default action, and not blocked in `mask`.
bool stops_the_process(int stop, const sigset_t& mask) noexcept {
  struct sigaction action {};
  return sigismember(&mask, stop) == 0 && ::sigaction(stop, nullptr, &action) == 0 &&
         (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_DFL;
}

// Whether a SIGCONT is pending for this thread or the process.
bool continue_pending() noexcept {
  sigset_t pending{};
  return ::sigpending(&pending) == 0 && sigismember(&pending, SIGCONT) == 1;
}

// Whether this process's parent is in another process group of the same session: then, by
// POSIX's definition, the process's group is not orphaned, and a stop sent to it stops it.
bool parent_keeps_group_from_orphaning() noexcept {
  const pid_t parent = ::getppid();
  const pid_t parent_group = ::getpgid(parent);
  return parent_group != -1 && parent_group != ::getpgrp() && ::getsid(parent) == ::getsid(0);
}

// Sends `stop`, which this thread does not block, to this process's group, and returns once this
// thread has been stopped by it and continued, or the system has discarded it, as it does for an
// orphaned group. Another thread may take the group's copy and stop the process only after
// kill() has returned; so the stop is held off in this thread while it is sent, a copy goes to
// this thread itself, and letting them through stops the process before that call returns. The
// continue discards whichever stop is still pending.
bool stop_group(int stop) noexcept {
  sigset_t held{};
  (void)::sigemptyset(&held);
  (void)::sigaddset(&held, stop);
  sigset_t before{};
  if (::pthread_sigmask(SIG_BLOCK, &held, &before) != 0) {
    return false;
  }
  const bool sent = ::kill(0, stop) == 0 && ::pthread_kill(::pthread_self(), stop) == 0;
  return ::pthread_sigmask(SIG_SETMASK, &before, nullptr) == 0 && sent;
}

// Stops the process as the system stops a background job that touches its terminal: by SIGTTOU
// to its process group, as for a change of mode, or, where SIGTTOU is ignored, blocked or handled
// and would not stop it, by SIGTTIN, as for a read. True once it has been stopped and continued;
// false when neither signal stops it, and when its process group is orphaned, whose stops the
// system discards.
bool stop_as_background_job() noexcept {
  // SIGCONT is blocked meanwhile: pending after the stop signal, it tells that the process was
  // stopped and has been continued. One pending before tells nothing.
  sigset_t continued{};
  (void)::sigemptyset(&continued);
  (void)::sigaddset(&continued, SIGCONT);
  sigset_t mask{};
  if (::pthread_sigmask(SIG_BLOCK, &continued, &mask) != 0) {
    return false;
  }
  bool stopped = false;
  if (!continue_pending()) {
    for (const int stop : {SIGTTOU, SIGTTIN}) {
      if (stops_the_process(stop, mask)) {
        stopped = stop_group(stop) &&
                  // The continue is pending here unless another thread, which does not block
                  // SIGCONT, took it; a group that is sure to be no orphan was stopped all the
                  // same.
                  (continue_pending() || parent_keeps_group_from_orphaning());
        break;
      }
    }
  }
  return ::pthread_sigmask(SIG_SETMASK, &mask, nullptr) == 0 && stopped;
}

// Waits, stopped as a background job, until this process's group is the terminal's foreground
// process group, as after `fg`: the job whose mode the terminal holds, which a background job
// would change for the foreground job. False when it cannot wait so.
bool wait_for_foreground(int fd) noexcept {
  for (;;) {
    const pid_t foreground = ::tcgetpgrp(fd);
    if (foreground == ::getpgrp()) {
      return true;
    }
    if (foreground == -1 || !stop_as_background_job()) {
      return false;
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// RawTerminal

// The terminal itself rather than standard input, which may be redirected. O_NOCTTY: a process
// without a controlling terminal must not acquire one by this open. O_NONBLOCK: the terminal is
// read only after the wait has found bytes there, and when another reader of the terminal has
// taken them meanwhile, the read finds none and the wait goes on, instead of sleeping in read().
// The mode to put back is read once the process is in the foreground: before, it is another
// job's.
RawTerminal::RawTerminal() noexcept
    : fd(::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK)) {
  if (fd < 0 || !wait_for_foreground(fd) || ::tcgetattr(fd, &saved) != 0) {
    return;
  }
  const termios raw = raw_mode(saved);
  signals.emplace(fd, saved, raw);  // first, so that no signal finds raw mode unwatched
  if (!signals->is_watching()) {
    signals.reset();  // a signal could leave raw mode behind: the mode stays as it is
    return;
  }
  in_raw_mode = apply(fd, raw);
  if (!in_raw_mode) {
    (void)restore();  // undo whatever part of the change the terminal took
  }
}

RawTerminal::~RawTerminal() {
  if (in_raw_mode) {
    (void)restore();
  }
  signals.reset();  // while the terminal is still open for a last signal's restore
  if (fd >= 0) {
    (void)::close(fd);
  }
}

std::uint8_t RawTerminal::erase_character() const noexcept {
  const cc_t erase = saved.c_cc[VERASE];
  return erase == _POSIX_VDISABLE ? 0 : static_cast<std::uint8_t>(erase);
}

bool RawTerminal::restore() noexcept {
  in_raw_mode = false;
  if (signals) {
    signals->leave_raw_mode();
  }
  return apply(fd, saved);
}

BytesRead RawTerminal::read_bytes(std::span<std::uint8_t> into,
                                  std::optional<std::chrono::milliseconds> within) const noexcept {
  using Clock = std::chrono::steady_clock;
  // The clock is read only for a wait that has a length.
  const Clock::time_point deadline = within ? Clock::now() + *within : Clock::time_point{};
  for (;;) {
    int timeout_ms = -1;
    if (within) {
      const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (remaining.count() <= 0) {
        return {.status = ReadStatus::timed_out};
      }
      timeout_ms = static_cast<int>(remaining.count());
    }
    switch (wait_readable(fd, timeout_ms)) {
      case Wait::ready:
        break;
      case Wait::timed_out:
        return {.status = ReadStatus::timed_out};
      case Wait::interrupted:
        continue;  // a signal that did not end the process: wait for the rest of the time
      case Wait::failed:
        return {.status = ReadStatus::closed};
    }
    const ssize_t count = ::read(fd, into.data(), into.size());
    if (count > 0) {
      return {.status = ReadStatus::bytes, .count = static_cast<std::size_t>(count)};
    }
    if (count == 0) {
      return {.status = ReadStatus::closed};  // end of file: the terminal hung up
    }
    // EAGAIN: another reader took the bytes. A read from the background stops the job by
    // SIGTTIN, as the system does, and is made again once it goes on.
    if (errno != EINTR && errno != EAGAIN) {
      return {.status = ReadStatus::closed};  // EIO after a hang-up, or another error
    }
  }
}

}  // namespace demo
