/*
 * Gives the hardware's thread count alone, 0 when it is unknown.
 */
#include <thread>

#include "work/usable_cores.h"

namespace quorix {

unsigned UsableCores() { return std::thread::hardware_concurrency(); }

}  // namespace quorix
