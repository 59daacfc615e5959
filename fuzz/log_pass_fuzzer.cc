// The log pass: an ActivityLabels block and a node's activity log in, the
// run record and the caller list out, then the node's activity bulletin and
// the who-called bulletin written from them.
//
// Input: 1200 bytes of labels as the settings file stores them, the run
// record's cut-off LastCall (4 bytes), the node number (1 byte), then the log.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "activity/activity_bulletin.h"
#include "activity/caller_list.h"
#include "activity/log_pass.h"
#include "activity/node_stats.h"
#include "activity/node_stats_merge.h"
#include "activity/who_called_bulletin.h"
#include "files/clock.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/memory_file_system.h"

namespace {

using namespace quorix;
using quorix::testing::MemoryFileSystem;

constexpr std::string_view kLogPath = "BBS\\ACTIVITY.001";

// Every line of the log, read in blocks of block_size bytes.
std::vector<std::string> AllLines(MemoryFileSystem& files, std::size_t block_size) {
  std::unique_ptr<File> file = std::move(files.OpenHostFile(kLogPath)).value();
  LogReader reader(*file, block_size);
  std::vector<std::string> lines;
  while (!reader.AtEnd().value()) {
    lines.emplace_back();
    FUZZ_CHECK(reader.ReadLine(lines.back()).ok());
    FUZZ_CHECK(lines.back().size() <= LogReader::kLineCapacity);
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quorix::fuzzing::InputSlicer input(data, size);
  const ActivityLabels labels = DecodeActivityLabels(std::as_bytes(input.Take(kActivityLabelsBytes)));
  const std::uint32_t cut_off = input.U32();
  const int node = input.U8() % 255 + 1;
  const auto log = input.Rest();

  MemoryFileSystem files;
  files.AddFile(kLogPath, fuzzing::AsText(log));
  files.AddDirectory("OUT");

  NodeStats run;
  ClearNodeStats(run);
  run.last_call = static_cast<std::int32_t>(cut_off);
  CallerList callers;
  FUZZ_CHECK(RunLogPass(files, kLogPath, labels, run, node, &callers).ok());

  // Only calls later than the cut-off and than every call counted before
  // them are listed, so times rise strictly; LastCall is the newest counted.
  PackedDateTime previous = cut_off;
  for (const auto& [time, entry] : callers) {
    FUZZ_CHECK(time > previous);
    FUZZ_CHECK(time <= static_cast<std::uint32_t>(run.last_call));
    FUZZ_CHECK(entry.time.size() <= 5 && entry.name.size() <= 24 && entry.node.size() <= 3 &&
               entry.location.size() <= 24 && entry.baud.size() <= 10);
    FUZZ_CHECK(entry.new_user_mark == ' ' || entry.new_user_mark == '*');
    previous = time;
  }
  if (!callers.empty()) FUZZ_CHECK(run.first_call != 0);

  // Lines do not depend on where the reader's blocks end: the whole log in
  // one block reads as in blocks of 2 to 64 bytes (for short logs: the small
  // blocks cost a read call each).
  if (log.size() <= 1024) FUZZ_CHECK(AllLines(files, 1024) == AllLines(files, 2 + cut_off % 63));

  NodeStats history;
  ClearNodeStats(history);
  AverageRunRecord(run);
  MergeNodeStats(run, history);
  FixedClock clock(PackDateTime(1996, 3, 6, 4, 0, 0), CalendarDate{1996, 3, 6});
  FUZZ_CHECK(WriteActivityBulletin(files, clock, "OUT\\ACT001.BBS", run, history, labels, node,
                                   BulletinScope::kNode)
                 .ok());
  FUZZ_CHECK(WriteWhoCalledBulletin(files, callers, "OUT\\WHOCALLD.BBS").ok());
  return 0;
}
