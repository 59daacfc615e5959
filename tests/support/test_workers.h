// Workers for a test, as the run makes them: a pool of the tuning's size,
// kept for as long as this lives.
#pragma once

#include <optional>

#include "work/task_pool.h"
#include "work/workers.h"

namespace quorix::testing {

class TestWorkers {
 public:
  explicit TestWorkers(WorkTuning tuning = {}) : tuning_(tuning) {
    if (tuning.workers > 0) pool_.emplace(tuning.workers);
  }
  TestWorkers(const TestWorkers&) = delete;
  TestWorkers& operator=(const TestWorkers&) = delete;

  Workers get() { return pool_ ? Workers(*pool_, tuning_) : Workers(tuning_); }

 private:
  WorkTuning tuning_;
  std::optional<TaskPool> pool_;
};

}  // namespace quorix::testing
