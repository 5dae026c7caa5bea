// A test driver built from the program's own key-reading sources, as a program with signal
// handlers of its own calls read_key(): an SA_SIGINFO handler for SIGUSR1, which keeps what the
// signal's siginfo_t says; a POSIX timer that ticks every 2 ms by SIGRTMIN, with a pointer as
// its value; and a handler for SIGWINCH, without SA_RESTART. It reads one key and prints, on one
// line: the code, SIGUSR1's si_code, si_pid and value (0 0 0 when none came), the timer's ticks
// and those whose siginfo_t carried the timer's own pointer, and the SIGWINCHes taken.

#include <signal.h>
#include <time.h>

#include <atomic>
#include <csignal>
#include <cstdio>

#include "demo/read_key.hpp"

namespace {

volatile std::sig_atomic_t usr1_code = 0;
volatile std::sig_atomic_t usr1_pid = 0;
volatile std::sig_atomic_t usr1_value = 0;
std::atomic<int> ticks{0};
std::atomic<int> ticks_with_pointer{0};
std::atomic<int> resizes{0};
int timer_target = 0;  // the timer's value points here

extern "C" void on_usr1(int /*signal_number*/, siginfo_t* info, void* /*context*/) {
  usr1_code = info->si_code;
  usr1_pid = static_cast<std::sig_atomic_t>(info->si_pid);
  usr1_value = info->si_value.sival_int;
}

extern "C" void on_tick(int /*signal_number*/, siginfo_t* info, void* /*context*/) {
  ticks.fetch_add(1);
  if (info->si_code == SI_TIMER && info->si_value.sival_ptr == &timer_target) {
    ticks_with_pointer.fetch_add(1);
  }
}

extern "C" void on_resize(int /*signal_number*/) {
  resizes.fetch_add(1);
}

void handle(int signal_number, void (*handler)(int, siginfo_t*, void*)) {
  struct sigaction action {};
  action.sa_sigaction = handler;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  (void)::sigaction(signal_number, &action, nullptr);
}

}  // namespace

int main() {
  handle(SIGUSR1, on_usr1);
  handle(SIGRTMIN, on_tick);
  struct sigaction resize {};
  resize.sa_handler = on_resize;
  sigemptyset(&resize.sa_mask);
  (void)::sigaction(SIGWINCH, &resize, nullptr);

  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGRTMIN;
  event.sigev_value.sival_ptr = &timer_target;
  timer_t timer{};
  if (::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) {
    std::perror("timer_create");
    return 2;
  }
  const itimerspec every_2ms{.it_interval = {.tv_sec = 0, .tv_nsec = 2'000'000},
                             .it_value = {.tv_sec = 0, .tv_nsec = 2'000'000}};
  (void)::timer_settime(timer, 0, &every_2ms, nullptr);
  const int code = demo::read_key();
  (void)::timer_delete(timer);
  std::printf("%d %d %d %d %d %d %d\n", code, static_cast<int>(usr1_code),
              static_cast<int>(usr1_pid), static_cast<int>(usr1_value), ticks.load(),
              ticks_with_pointer.load(), resizes.load());
  (void)std::fflush(stdout);
  return 0;
}
