// The C library's heap as the run's threads share it.
#pragma once

namespace quorix {

// Bounds the heap's arenas where the C library makes one per thread (glibc:
// up to eight per core, each reserving 64 MiB of address space): a run
// under an address-space limit needs that space for its data. Called once,
// before any thread starts. Nothing elsewhere.
void BoundMallocArenas();

}  // namespace quorix
