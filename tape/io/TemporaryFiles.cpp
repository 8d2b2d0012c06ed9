// A fixed table of fixed buffers: a signal handler may neither allocate nor take a lock, so it
// reads only slots whose path is complete.
#include "TemporaryFiles.h"

#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace tape {
namespace {

// More than any run has open at once: a tape, a report and a label track per take.
constexpr int kSlots = 128;

enum SlotState : int { kFree, kFilling, kReady };

struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX]{};
};

// Constant-initialised, so it lies in zero pages that are touched only when used: filling
// it at start-up would cost every run half a megabyte of page faults.
constinit Slot slots[kSlots];

}  // namespace

int RegisterTemporary(const std::string& path) noexcept {
  if (path.size() >= PATH_MAX) return kNoSlot;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
    slots[i].state.store(kReady, std::memory_order_release);
    return i;
  }
  return kNoSlot;
}

void UnregisterTemporary(int slot) noexcept {
  if (slot >= 0 && slot < kSlots) slots[slot].state.store(kFree, std::memory_order_release);
}

void RemoveTemporariesNow() noexcept {
  for (Slot& slot : slots) {
    if (slot.state.load(std::memory_order_acquire) == kReady) ::unlink(slot.path);
  }
}

}  // namespace tape
