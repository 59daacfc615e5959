#include <sys/mman.h>

#include <cstdint>

#include "work/large_buffers.h"

namespace quorix {

void AdviseHugePages([[maybe_unused]] void* data, [[maybe_unused]] std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  if (data == nullptr) return;
  // The whole huge pages within the buffer: from the first boundary in it.
  const std::size_t lead = (kHugePage - reinterpret_cast<std::uintptr_t>(data) % kHugePage) % kHugePage;
  if (bytes <= lead) return;
  const std::size_t length = (bytes - lead) / kHugePage * kHugePage;
  if (length == 0) return;
  // Only advice: where the system declines, the pages stay small.
  (void)::madvise(static_cast<char*>(data) + lead, length, MADV_HUGEPAGE);
#endif
}

}  // namespace quorix
