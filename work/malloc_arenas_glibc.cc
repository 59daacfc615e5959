#include <malloc.h>

#include "work/malloc_arenas.h"

namespace quorix {

namespace {

// The workers allocate mostly while a pass starts: a few arenas keep them
// from queueing on one lock.
constexpr int kMallocArenas = 4;

}  // namespace

void BoundMallocArenas() { (void)::mallopt(M_ARENA_MAX, kMallocArenas); }

}  // namespace quorix
