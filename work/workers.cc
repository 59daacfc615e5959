#include "work/workers.h"

#include "work/task_pool.h"
#include "work/usable_cores.h"

namespace quorix {

WorkTuning DefaultWorkTuning() {
  WorkTuning tuning;
  const unsigned cores = UsableCores();
  tuning.workers = cores > 1 ? cores : 0;
  return tuning;
}

std::size_t Workers::count() const { return pool_ != nullptr ? pool_->size() : 0; }

void RunInParts(const Workers& workers, std::size_t count, std::size_t least_part,
                const std::function<void(std::size_t, std::size_t)>& part) {
  RunInParts(workers.pool(), count, least_part, part);
}

}  // namespace quorix
