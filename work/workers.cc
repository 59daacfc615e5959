#include "work/workers.h"

#include <algorithm>

#include "work/task_pool.h"
#include "work/usable_cores.h"

namespace quorix {

namespace {

// Each worker takes a stack and a share of the heap of its own.
constexpr unsigned kMostWorkers = 16;

}  // namespace

WorkTuning DefaultWorkTuning() {
  WorkTuning tuning;
  const unsigned cores = UsableCores();
  tuning.workers = cores > 1 ? std::min(cores, kMostWorkers) : 0;
  return tuning;
}

std::size_t Workers::count() const { return pool_ != nullptr ? pool_->size() : 0; }

void RunInParts(const Workers& workers, std::size_t count, std::size_t least_part,
                const std::function<void(std::size_t, std::size_t)>& part) {
  RunInParts(workers.pool(), count, least_part, part);
}

}  // namespace quorix
