// Linked into the libFuzzer programs only. The readers allocate block buffers
// of up to a few MiB per pass; the address sanitizer maps each such block
// afresh and unmaps it when freed, so every input would pay for the page
// faults of megabytes it never reads. Blocks of 64 KiB and more are kept for
// reuse instead, poisoned while they wait, so a use after free is still
// reported; overruns still meet the redzones of the original allocation, or
// the poisoned rest of a block given more room than it asked for.
// Workers allocate too: the idle blocks are taken and given back under a lock.
//
// The blocks given out and not yet given back are counted, so a target can
// wait at the end of an input for the frees a worker makes just after its job
// is marked done (its queue entry and its last share of the job): the fuzzer
// takes more mallocs than frees in an input for a leak, runs the input again
// and then scans the whole heap.
#include <sanitizer/asan_interface.h>

#include <array>
#include <chrono>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <malloc.h>
#include <mutex>
#include <new>
#include <thread>

namespace {

constexpr std::size_t kRecycledFrom = 64 * 1024;

struct Idle {
  void* block = nullptr;
  std::size_t size = 0;
};
std::array<Idle, 16> idle_blocks;
std::mutex idle_lock;
std::atomic<long> blocks_out{0};

// The allocator's own branches are no coverage to steer the fuzzer by.
#if defined(__clang__)
#define NOT_TRACED __attribute__((no_sanitize("coverage")))
#else
#define NOT_TRACED
#endif

// The room kept for a block of `size` bytes: a whole power of two, so blocks
// of sizes near each other share their room, where the bytes past the block
// can be poisoned to the byte (the sanitizer poisons 8-byte granules from
// their start); otherwise the size itself.
NOT_TRACED std::size_t RoomFor(std::size_t size) {
  return size >= kRecycledFrom && size % 8 == 0 ? std::bit_ceil(size) : size;
}

NOT_TRACED void* Allocate(std::size_t size) {
  blocks_out.fetch_add(1, std::memory_order_relaxed);
  const std::size_t room = RoomFor(size);
  if (size >= kRecycledFrom) {
    const std::lock_guard<std::mutex> lock(idle_lock);
    for (Idle& idle : idle_blocks) {
      if (idle.block != nullptr && idle.size == room) {
        void* block = idle.block;
        idle.block = nullptr;
        ASAN_UNPOISON_MEMORY_REGION(block, size);  // the rest stays poisoned: an overrun is still reported
        return block;
      }
    }
  }
  void* block = std::malloc(room == 0 ? 1 : room);
  if (block == nullptr) {
    blocks_out.fetch_sub(1, std::memory_order_relaxed);
    throw std::bad_alloc();
  }
  if (room != size) ASAN_POISON_MEMORY_REGION(static_cast<char*>(block) + size, room - size);
  return block;
}

NOT_TRACED void Release(void* block) {
  if (block == nullptr) return;
  blocks_out.fetch_sub(1, std::memory_order_relaxed);
  const std::size_t size = malloc_usable_size(block);  // the room asked for, under the sanitizer
  if (size >= kRecycledFrom) {
    const std::lock_guard<std::mutex> lock(idle_lock);
    for (Idle& idle : idle_blocks) {
      if (idle.block == nullptr) {
        ASAN_POISON_MEMORY_REGION(block, size);
        idle = Idle{block, size};
        return;
      }
    }
  }
  std::free(block);
}

}  // namespace

extern "C" long QuorixFuzzBlocksOut() { return blocks_out.load(std::memory_order_acquire); }

// Waits, a millisecond at most, until no more blocks are out than `before`:
// an input that keeps some (a leak, a cache filled once) only costs the wait.
extern "C" NOT_TRACED void QuorixFuzzAwaitFrees(long before) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
  while (blocks_out.load(std::memory_order_acquire) > before && std::chrono::steady_clock::now() < until) {
    std::this_thread::yield();
  }
}

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, std::size_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t) noexcept { Release(block); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Release(block); }
