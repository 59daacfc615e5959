// The log pass: an ActivityLabels block and a node's activity log in, the
// run record and the caller list out, then the node's activity bulletin and
// the who-called bulletin written from them.
//
// Input: 1200 bytes of labels as the settings file stores them, the run
// record's cut-off LastCall (4 bytes), the node number (1 byte), then the log.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "activity/activity_bulletin.h"
#include "activity/caller_list.h"
#include "activity/log_pass.h"
#include "activity/node_stats.h"
#include "activity/node_stats_merge.h"
#include "activity/who_called_bulletin.h"
#include "files/clock.h"
#include "files/file_system.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace quorix;

constexpr std::string_view kLogPath = "BBS\\ACTIVITY.001";

// The log as plain reads of the input's bytes: no path lookups, locks or
// planted failures per call, which the pass has no use for here.
class LogBytes final : public File {
 public:
  explicit LogBytes(std::string_view bytes) : File(std::string(kLogPath)), bytes_(bytes) {}
  FUZZ_NOT_TRACED Result<std::size_t> Read(std::span<std::byte> buffer) override {
    const std::size_t count = std::min(buffer.size(), bytes_.size() - position_);
    std::memcpy(buffer.data(), bytes_.data() + position_, count);
    position_ += count;
    return count;
  }
  Status Write(std::span<const std::byte>) override { return Status::Ok(); }
  Status Seek(std::uint64_t offset) override {
    position_ = std::min<std::uint64_t>(offset, bytes_.size());
    return Status::Ok();
  }
  Result<std::uint64_t> Size() override { return std::uint64_t{bytes_.size()}; }
  Result<PackedDateTime> TimeStamp() override { return PackedDateTime{0}; }
  Status Close() override { return Status::Ok(); }

 private:
  std::string_view bytes_;
  std::size_t position_ = 0;
};

// A bulletin's bytes, written and let go: the writer's work is the same,
// and no property below looks at them.
class Discarded final : public File {
 public:
  explicit Discarded(std::string_view path) : File(std::string(path)) {}
  Result<std::size_t> Read(std::span<std::byte>) override { return std::size_t{0}; }
  Status Write(std::span<const std::byte> bytes) override {
    size_ += bytes.size();
    return Status::Ok();
  }
  Status Seek(std::uint64_t) override { return Status::Ok(); }
  Result<std::uint64_t> Size() override { return size_; }
  Result<PackedDateTime> TimeStamp() override { return PackedDateTime{0}; }
  Status Close() override { return Status::Ok(); }

 private:
  std::uint64_t size_ = 0;
};

// The pass's files: the log to read (the only file it opens) and the
// bulletins to write.
class RunFiles final : public FileSystem {
 public:
  explicit RunFiles(std::string_view log) : log_(log) {}
  Result<std::unique_ptr<File>> Open(std::string_view dos_path, Access) override {
    FUZZ_CHECK(dos_path == kLogPath);
    return std::unique_ptr<File>(std::make_unique<LogBytes>(log_));
  }
  Result<std::unique_ptr<File>> Create(std::string_view dos_path) override {
    return std::unique_ptr<File>(std::make_unique<Discarded>(dos_path));
  }
  Result<std::optional<std::string>> Search(std::string_view) override { return std::optional<std::string>(); }
  Status Delete(std::string_view) override { return Status::Ok(); }

 private:
  std::string_view log_;
};

// Reads the log in blocks of `whole` and of `small` bytes side by side: the
// same lines, each within the line capacity. The lines are read into buffers
// kept from run to run.
FUZZ_NOT_TRACED bool SameLinesEitherWay(std::string_view log, std::size_t whole, std::size_t small) {
  static std::string line_a;
  static std::string line_b;
  LogBytes file_a(log);
  LogBytes file_b(log);
  LogReader a(file_a, whole);
  LogReader b(file_b, small);
  while (true) {
    const bool a_ends = a.AtEnd().value();
    if (a_ends != b.AtEnd().value()) return false;
    if (a_ends) return true;
    FUZZ_CHECK(a.ReadLine(line_a).ok());
    FUZZ_CHECK(b.ReadLine(line_b).ok());
    FUZZ_CHECK(line_a.size() <= LogReader::kLineCapacity && line_b.size() <= LogReader::kLineCapacity);
    if (line_a != line_b) return false;
  }
}

// Only calls later than the cut-off and than every call counted before
// them are listed, so times rise strictly; LastCall is the newest counted.
FUZZ_NOT_TRACED bool CallersInOrder(const CallerList& callers, PackedDateTime cut_off, const NodeStats& run) {
  PackedDateTime previous = cut_off;
  for (const auto& [time, entry] : callers) {
    if (time <= previous || time > static_cast<std::uint32_t>(run.last_call)) return false;
    if (entry.time.size() > 5 || entry.name.size() > 24 || entry.node.size() > 3 || entry.location.size() > 24 ||
        entry.baud.size() > 10) {
      return false;
    }
    if (entry.new_user_mark != ' ' && entry.new_user_mark != '*') return false;
    previous = time;
  }
  return callers.empty() || run.first_call != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quorix::fuzzing::InputSlicer input(data, size);
  const ActivityLabels labels = DecodeActivityLabels(std::as_bytes(input.Take(kActivityLabelsBytes)));
  const std::uint32_t cut_off = input.U32();
  const int node = input.U8() % 255 + 1;
  const auto log = input.Rest();

  RunFiles files(fuzzing::AsText(log));

  NodeStats run;
  ClearNodeStats(run);
  run.last_call = static_cast<std::int32_t>(cut_off);
  CallerList callers;
  FUZZ_CHECK(RunLogPass(files, kLogPath, labels, run, node, &callers).ok());

  FUZZ_CHECK(CallersInOrder(callers, cut_off, run));

  // Lines do not depend on where the reader's blocks end: the whole log in
  // one block reads as in blocks of 2 to 64 bytes (for short logs: the small
  // blocks cost a read call each).
  if (log.size() <= 1024) FUZZ_CHECK(SameLinesEitherWay(fuzzing::AsText(log), 1024, 2 + cut_off % 63));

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
