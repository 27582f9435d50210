#include "output/temporary_files.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstddef>

namespace halvex {

namespace {

// Lock-free pointers are what a signal handler may read while the run changes them.
std::array<std::atomic<const char*>, 32> slots{};
static_assert(std::atomic<const char*>::is_always_lock_free);

extern "C" void RemoveTemporariesAndRaise(int signalNumber) {
  for (const std::atomic<const char*>& slot : slots) {
    if (const char* path = slot.load()) unlink(path);
  }
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

}  // namespace

int RegisterTemporary(const char* path) {
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const char* expected = nullptr;
    if (slots[i].compare_exchange_strong(expected, path)) return static_cast<int>(i);
  }
  return noTemporarySlot;
}

void UnregisterTemporary(int slot) {
  if (slot != noTemporarySlot) slots[static_cast<std::size_t>(slot)].store(nullptr);
}

void RemoveTemporariesOnSignals() {
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal the run was started to ignore (nohup) stays ignored.
    struct sigaction current {};
    if (sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    std::signal(signalNumber, RemoveTemporariesAndRaise);
  }
}

}  // namespace halvex
