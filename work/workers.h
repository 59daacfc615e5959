// The run's workers as the report generators see them: how many there are
// and how their work is cut, never the threads themselves. The run decides
// both once and hands the same workers to every generator.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <type_traits>
#include <vector>

namespace quorix {

class TaskPool;

// How a run shares out its work. The defaults suit a real run; tests set
// small blocks and budgets and the number of workers.
struct WorkTuning {
  unsigned workers = 0;                             // threads beside the run's own; 0: all inline
  std::size_t block_records = 882;                  // catalogue records per block: about 256 KiB
  std::size_t line_budget = std::size_t{64} << 20;  // file list bytes formatted ahead at a time
};

// The tuning of a real run: a worker per core the process may use, at most
// 16, none on a single core.
WorkTuning DefaultWorkTuning();

class Workers {
 public:
  // No workers: everything runs on the caller's thread.
  Workers() = default;
  explicit Workers(const WorkTuning& tuning) : tuning_(tuning) {}
  Workers(TaskPool& pool, const WorkTuning& tuning) : pool_(&pool), tuning_(tuning) {}

  // The workers work is cut and sized for (threads start as it comes); 0
  // when it all runs inline.
  std::size_t count() const;
  const WorkTuning& tuning() const { return tuning_; }
  // For the work layer's own pieces.
  TaskPool* pool() const { return count() > 0 ? pool_ : nullptr; }

 private:
  TaskPool* pool_ = nullptr;
  WorkTuning tuning_{};
};

// Calls part(first, last) over the items 0 to count - 1 cut into consecutive
// parts, one per worker (none smaller than least_part items), and returns
// once every part has run; without workers it is one call here. A failure a
// part threw is thrown here after the others have ended.
void RunInParts(const Workers& workers, std::size_t count, std::size_t least_part,
                const std::function<void(std::size_t, std::size_t)>& part);

// Calls part(first, last) over the items 0 to count - 1 cut into
// consecutive parts, one per worker (none smaller than least_part items),
// and gives what each part gave, in part order; without workers, one part.
template <typename T, typename Part>
std::vector<T> ResultsOfParts(const Workers& workers, std::size_t count, std::size_t least_part, Part part) {
  static_assert(!std::is_same_v<T, bool>, "parts write their results side by side: not into packed bits");
  const std::size_t parts =
      std::clamp<std::size_t>(count / std::max<std::size_t>(least_part, 1), 1, std::max<std::size_t>(workers.count(), 1));
  std::vector<T> results(parts);
  RunInParts(workers, parts, 1, [&](std::size_t first_part, std::size_t last_part) {
    for (std::size_t p = first_part; p < last_part; ++p) results[p] = part(count * p / parts, count * (p + 1) / parts);
  });
  return results;
}

}  // namespace quorix
