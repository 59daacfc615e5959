// Micro-benchmarks of the inner steps behind the whole-run figures: log line
// classification, the caller list, number output and the catalogue ordering.
// The inputs are shaped like the sample BBS's: the labels a sysop uses, one
// week of calls over 255 nodes, file names that repeat across areas.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "activity/caller_list.h"
#include "activity/log_parser.h"
#include "activity/node_stats.h"
#include "catalogue/catalogue_list.h"
#include "catalogue/catalogue_reading.h"
#include "text/number_format.h"
#include "records/packed_datetime.h"
#include "work/task_pool.h"
#include "work/workers.h"
#include "tools/settings_text.h"

namespace {

using quorix::ActivityLabels;
using quorix::NodeStats;

const ActivityLabels& Labels() {
  static const ActivityLabels labels = quorix::tools::DefaultActivityLabels();
  return labels;
}

// The lines of a call block after its header, in the mix the sample logs have.
const std::vector<std::string>& ActivityLines() {
  static const std::vector<std::string> lines = {
      "00:02 Searched files for \"DOS\"",
      "00:03 Uploaded WINSY7.EXE via Ymodem (CPS = 168)",
      "00:04 Opened door Space Trader",
      "00:05 Read message 349 in Main Board",
      "00:06 Downloaded KEYMO.TXT via Zmodem (CPS = 216)",
      "00:07 Bulletin 3 read",
      "00:08 Logoff",
      "00:09 Questionnaire answered",
      "00:10 New user added",
      "00:11 Entered message 12 in Main Board",
      "00:12 Joined conference Programming",
      "00:13 Carrier lost",
  };
  return lines;
}

// Argument 1: the lines followed by padding, as the log reader gives them,
// so that the search reads sixteen characters at a time throughout.
void BM_ScanActivityLine(benchmark::State& state) {
  const bool padded = state.range(0) != 0;
  std::vector<std::string> stored;
  for (const std::string& line : ActivityLines()) stored.push_back(line + std::string(quorix::TextSet::kPadding, ' '));
  std::vector<std::string_view> lines;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    lines.push_back(std::string_view(stored[i]).substr(0, ActivityLines()[i].size()));
  }
  const quorix::ActivityLineScanner scanner(Labels());
  NodeStats run;
  char mark = ' ';
  for (auto _ : state) {
    for (const std::string_view line : lines) scanner.Scan(line, run, 2, mark, padded);
    benchmark::DoNotOptimize(run);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(BM_ScanActivityLine)->Arg(0)->Arg(1);

void BM_ParseCallHeader(benchmark::State& state) {
  const std::string line = "00:01 Susan Harper [Level 50] - Reno, NV at 2400 baud on 03-11-96";
  const quorix::CallHeaderParser parser(Labels(), 7);
  NodeStats run;
  for (auto _ : state) {
    benchmark::DoNotOptimize(quorix::ParseLogTime(line));
    auto header = parser.Parse(line, run);
    benchmark::DoNotOptimize(header);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseCallHeader);

// Calls as the run lists them: node after node, each node's calls in time
// order over one week, so that every node's calls land among the earlier
// nodes' and many share a minute.
void BM_CallerList(benchmark::State& state) {
  const int calls = static_cast<int>(state.range(0));
  constexpr int kNodes = 255;
  const int per_node = calls / kNodes;
  std::vector<quorix::PackedDateTime> keys;
  keys.reserve(static_cast<std::size_t>(per_node) * kNodes);
  std::uint32_t seed = 7;
  for (int node = 0; node < kNodes; ++node) {
    int minute = 0;
    for (int i = 0; i < per_node; ++i) {
      seed = seed * 1664525u + 1013904223u;
      minute += 1 + static_cast<int>((seed >> 16) % static_cast<std::uint32_t>(2 * 7 * 24 * 60 / per_node + 1));
      keys.push_back(quorix::PackDateTime(1996, 3, 8 + minute / 1440 % 7, minute / 60 % 24, minute % 60, 0));
    }
  }
  quorix::CallerEntry entry;
  entry.time = "12:34";
  entry.name = "Susan Harper";
  entry.node = "  7";
  entry.location = "Reno, NV";
  entry.baud = "2400";
  const bool read = state.range(1) != 0;
  std::optional<quorix::TaskPool> pool;
  if (state.range(1) == 2) pool.emplace(8);
  for (auto _ : state) {
    quorix::CallerList list;
    for (const quorix::PackedDateTime key : keys) list.InsertCaller(key, entry);
    std::size_t characters = 0;
    if (read) {
      if (pool) list.Order(quorix::Workers(*pool, quorix::WorkTuning{.workers = 8}));
      for (const auto& [time, call] : list) characters += call.name.size() + call.location.size();
    }
    benchmark::DoNotOptimize(characters);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(keys.size()));
}
// Second argument 1: the list is also read in order, as the bulletin does;
// 2: ordered by 8 workers first, as the bulletin does with a pool.
BENCHMARK(BM_CallerList)
    ->Args({100'000, 0})
    ->Args({1'000'000, 0})
    ->Args({1'000'000, 1})
    ->Args({1'000'000, 2})
    ->Unit(benchmark::kMillisecond);

void BM_FormatInt(benchmark::State& state) {
  std::int64_t value = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(quorix::FormatInt(value, 9));
    value = (value + 7919) % 10'000'000;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatInt);

void BM_FormatFixed(benchmark::State& state) {
  double value = 0.05;
  for (auto _ : state) {
    benchmark::DoNotOptimize(quorix::FormatFixed(value, 9, 2));
    value = value * 1.37 + 0.011;
    if (value > 1e7) value = 0.05;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatFixed);

void BM_PadRight(benchmark::State& state) {
  const std::string name = "WINSY7.EXE";
  for (auto _ : state) benchmark::DoNotOptimize(quorix::PadRight(name, 13));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PadRight);

// Files in reading order, areas spread over 999 and names repeating, so that
// the ordering meets many equal keys; in pieces of a reading block's records
// each (one inline, as the one-core reading makes it), their buckets counted
// as the reading counts them.
void BM_CatalogueOrdering(benchmark::State& state) {
  const auto files = static_cast<std::uint32_t>(state.range(0));
  const auto workers = static_cast<unsigned>(state.range(1));
  std::vector<std::vector<quorix::SortItem>> pieces(1);
  std::uint32_t seed = 7;
  for (std::uint32_t i = 0; i < files; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const unsigned area = 1 + (seed >> 8) % 999;
    const std::string name = "FILE" + std::to_string((seed >> 20) % 400) + ".ZIP";
    if (workers > 0 && pieces.back().size() == quorix::kReadBlockRecords) pieces.emplace_back();
    pieces.back().push_back(quorix::MakeSortItem(area, name, i + 2));
  }
  quorix::BucketCounts counts;
  counts.Start();
  for (const auto& piece : pieces) counts.Add(piece);
  std::optional<quorix::TaskPool> pool;
  if (workers > 0) pool.emplace(workers);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::vector<quorix::SortItem>> given = pieces;
    quorix::BucketCounts given_counts = counts;
    state.ResumeTiming();
    const quorix::Workers used = pool ? quorix::Workers(*pool, quorix::WorkTuning{.workers = workers})
                                      : quorix::Workers();
    const quorix::ItemList ordered = quorix::OrderPieces(given, given_counts, used);
    benchmark::DoNotOptimize(ordered.size());
  }
  state.SetItemsProcessed(state.iterations() * files);
}
// Files, and workers (0: inline, as with one core).
BENCHMARK(BM_CatalogueOrdering)
    ->Args({100'000, 0})
    ->Args({1'000'000, 0})
    ->Args({1'000'000, 8})
    ->Unit(benchmark::kMillisecond);

void BM_SortKey(benchmark::State& state) {
  unsigned area = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(quorix::SortKey(area, "WINSY7.EXE"));
    area = area % 999 + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SortKey);

}  // namespace

BENCHMARK_MAIN();
