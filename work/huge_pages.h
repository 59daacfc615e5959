// Large buffers that a run fills once: advised to the system as candidates
// for huge pages, so that first touching them takes a fault per 2 MiB
// instead of one per 4 KiB page.
#pragma once

#include <cstddef>

namespace quorix {

// Advises the whole huge pages within the `bytes` at `data`, not yet touched,
// where the platform has them; elsewhere, and for smaller buffers, nothing.
void AdviseHugePages(void* data, std::size_t bytes);

}  // namespace quorix
