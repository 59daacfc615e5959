// Linked into the libFuzzer programs only. The readers allocate block buffers
// of up to a few MiB per pass; the address sanitizer maps each such block
// afresh and unmaps it when freed, so every input would pay for the page
// faults of megabytes it never reads. Blocks of 64 KiB and more are kept for
// reuse instead, poisoned while they wait, so a use after free is still
// reported; overruns still meet the redzones of the original allocation.
// Workers allocate too: the idle blocks are taken and given back under a lock.
#include <sanitizer/asan_interface.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <malloc.h>
#include <mutex>
#include <new>

namespace {

constexpr std::size_t kRecycledFrom = 64 * 1024;

struct Idle {
  void* block = nullptr;
  std::size_t size = 0;
};
std::array<Idle, 16> idle_blocks;
std::mutex idle_lock;

void* Allocate(std::size_t size) {
  if (size >= kRecycledFrom) {
    const std::lock_guard<std::mutex> lock(idle_lock);
    for (Idle& idle : idle_blocks) {
      if (idle.block != nullptr && idle.size == size) {
        void* block = idle.block;
        idle.block = nullptr;
        ASAN_UNPOISON_MEMORY_REGION(block, size);
        return block;
      }
    }
  }
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void Release(void* block) {
  if (block == nullptr) return;
  const std::size_t size = malloc_usable_size(block);  // the requested size under the sanitizer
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
