/*
 * Wraps the platform's thread start in the steps common to all: the tests' quota is taken first,
 * then the signals are held while the native thread is made. A used-up quota, a native refusal and
 * a failed allocation all come back as nullptr.
 */
#include "work/thread_start.h"

#include <atomic>
#include <limits>
#include <new>
#include <utility>

#include "work/native_thread.h"
#include "work/thread_signals.h"

namespace quorix {

namespace {

constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();
std::atomic<std::size_t> g_starts_allowed{kNoLimit};

// Takes one of the starts a test allows; true without a limit.
bool TakeThreadStart() {
  std::size_t allowed = g_starts_allowed.load();
  while (allowed != kNoLimit) {
    if (allowed == 0) return false;
    // A failed exchange reloads allowed, so zero is tested again before subtracting: with 1 left,
    // two racing callers get one start between them.
    if (g_starts_allowed.compare_exchange_weak(allowed, allowed - 1)) return true;
  }
  return true;
}

}  // namespace

std::unique_ptr<StartedThread> StartThread(std::function<void()> body) {
  if (!TakeThreadStart()) return nullptr;
  try {
    // Made inside the try because it may allocate too.
    const RunSignalsHeld signals_to_the_main_thread;
    return StartNativeThread(std::move(body), ThreadStackBytes());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::size_t ThreadStackBytes() { return std::size_t{QUORIX_THREAD_STACK_KIB} << 10; }

void RefuseThreadStartsAfter(std::size_t allowed) { g_starts_allowed.store(allowed); }

void AllowThreadStarts() { g_starts_allowed.store(kNoLimit); }

}  // namespace quorix
