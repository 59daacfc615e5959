/*
 * Gives the smaller of the hardware's thread count and the affinity mask's.
 */
#include <sched.h>

#include <thread>

#include "work/usable_cores.h"

namespace quorix {

unsigned UsableCores() {
  unsigned cores = std::thread::hardware_concurrency();
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const auto count = static_cast<unsigned>(CPU_COUNT(&allowed));
    // A hardware count of 0 means unknown, so 0 with a mask of 4 gives 4, as does 8 with 4.
    if (count > 0 && (cores == 0 || count < cores)) cores = count;
  }
  return cores;
}

}  // namespace quorix
