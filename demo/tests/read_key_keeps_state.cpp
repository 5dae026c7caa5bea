// A test driver built from the program's own key-reading sources: a caller with signal handling
// of its own, which reads three keys and checks after each read_key() call that everything of
// its own that the call could touch is as it was before the first: every signal's action (its
// handler, flags and mask), its signal mask, its alternate signal stack and its open file
// descriptors (Linux's /proc/self/fd). Before, every signal it may set is, by turns, left at
// its default, ignored or handled, a few signals are blocked, and the alternate stack is one
// of its own: "large" (64 KiB) or "small" (2 KiB, too small for a handler to run on). It prints
// a line for each call, the code and "same" or what changed, and exits with 1 when something
// changed.

#include <dirent.h>
#include <signal.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <string_view>

#include "demo/read_key.hpp"

namespace {

extern "C" void handled_here(int /*signal_number*/) {
}

struct State {
  std::array<struct sigaction, NSIG> actions{};
  std::array<bool, NSIG> settable{};
  sigset_t mask{};
  stack_t stack{};
  std::set<std::string> descriptors;
};

std::set<std::string> open_descriptors() {
  std::set<std::string> names;
  DIR* folder = ::opendir("/proc/self/fd");
  if (folder == nullptr) {
    return names;
  }
  const std::string own = std::to_string(::dirfd(folder));
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name(static_cast<const char*>(entry->d_name));
    if (name != "." && name != ".." && name != own) {
      names.insert(name);
    }
  }
  ::closedir(folder);
  return names;
}

State current_state() {
  State state;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    const auto index = static_cast<std::size_t>(signal_number);
    state.settable.at(index) = ::sigaction(signal_number, nullptr, &state.actions.at(index)) == 0;
  }
  (void)::sigprocmask(SIG_BLOCK, nullptr, &state.mask);
  (void)::sigaltstack(nullptr, &state.stack);
  state.descriptors = open_descriptors();
  return state;
}

bool same_set(const sigset_t& a, const sigset_t& b) {
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (sigismember(&a, signal_number) != sigismember(&b, signal_number)) {
      return false;
    }
  }
  return true;
}

// What differs between `before` and `after`, or "same".
std::string differences(const State& before, const State& after) {
  std::string found;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    const auto index = static_cast<std::size_t>(signal_number);
    const struct sigaction& a = before.actions.at(index);
    const struct sigaction& b = after.actions.at(index);
    if (before.settable.at(index) != after.settable.at(index) || a.sa_handler != b.sa_handler ||
        a.sa_flags != b.sa_flags || !same_set(a.sa_mask, b.sa_mask)) {
      found += " action of " + std::to_string(signal_number);
    }
  }
  if (!same_set(before.mask, after.mask)) {
    found += " mask";
  }
  if (before.stack.ss_sp != after.stack.ss_sp || before.stack.ss_size != after.stack.ss_size ||
      before.stack.ss_flags != after.stack.ss_flags) {
    found += " stack";
  }
  if (before.descriptors != after.descriptors) {
    found += " descriptors";
  }
  return found.empty() ? "same" : found.substr(1);
}

alignas(std::max_align_t) std::array<std::byte, std::size_t{64} * 1024> own_stack;

}  // namespace

int main(int argc, char** argv) {
  const bool small = argc > 1 && std::string_view(argv[1]) == "small";  // NOLINT(*arithmetic)
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    switch (signal_number % 3) {
      case 0:
        action.sa_handler = SIG_DFL;
        break;
      case 1:
        action.sa_handler = SIG_IGN;
        break;
      default:
        action.sa_handler = handled_here;
        action.sa_flags = SA_RESTART | SA_NODEFER;
        sigaddset(&action.sa_mask, SIGUSR1);
        sigaddset(&action.sa_mask, SIGRTMAX);
        break;
    }
    (void)::sigaction(signal_number, &action, nullptr);  // refused for SIGKILL and SIGSTOP
  }
  sigset_t blocked{};
  sigemptyset(&blocked);
  for (const int signal_number : {SIGUSR2, SIGALRM, SIGRTMIN + 3}) {
    sigaddset(&blocked, signal_number);
  }
  (void)::sigprocmask(SIG_BLOCK, &blocked, nullptr);
  stack_t stack{};
  stack.ss_sp = own_stack.data();
  stack.ss_size = small ? 2048 : own_stack.size();
  if (::sigaltstack(&stack, nullptr) != 0) {
    std::perror("sigaltstack");
    return 2;
  }
  const State before = current_state();
  bool all_same = true;
  for (int call = 1; call <= 3; ++call) {
    const int code = demo::read_key();
    const std::string found = differences(before, current_state());
    all_same = all_same && found == "same";
    std::printf("%d %s\n", code, found.c_str());
    (void)std::fflush(stdout);
  }
  return all_same ? 0 : 1;
}
