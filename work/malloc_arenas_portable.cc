#include "work/malloc_arenas.h"

namespace quorix {

// This C library's heap needs no bound.
void BoundMallocArenas() {}

}  // namespace quorix
