#include "work/large_buffers.h"

namespace quorix {

// No huge pages to ask for: the buffers stay as the system makes them.
void AdviseHugePages(void* /*data*/, std::size_t /*bytes*/) {}

}  // namespace quorix
