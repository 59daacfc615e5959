// The settings file's readers and the node record cycle on a settings image:
// the SettingsRecord, the activity labels and (the same bytes as a host
// configuration record) the HostConfig are read; then each node record the
// image holds is read, merged with a run record, written back and read again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "activity/node_record_file.h"
#include "activity/node_stats.h"
#include "activity/node_stats_merge.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/memory_file_system.h"
#include "host/host_config.h"
#include "settings/settings_record.h"

namespace {

using namespace quorix;

constexpr std::string_view kSettingsPath = "QUORIXNT.CFG";

FUZZ_NOT_TRACED void CheckLabelCapacities(const ActivityLabels& labels) {
  FUZZ_CHECK(labels.title_line1.size() <= kTitleCapacity && labels.title_line2.size() <= kTitleCapacity);
  for (const auto& text : labels.baud_labels) FUZZ_CHECK(text.size() <= kBaudLabelCapacity);
  for (const auto& text : labels.protocol_match) FUZZ_CHECK(text.size() <= kMatchCapacity);
  for (const auto& text : labels.protocol_names) FUZZ_CHECK(text.size() <= kProtocolNameCapacity);
  for (const auto& text : labels.activity_match) FUZZ_CHECK(text.size() <= kMatchCapacity);
  for (const auto& text : labels.activity_names) FUZZ_CHECK(text.size() <= kActivityNameCapacity);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> image(data, size);
  // One file system for the whole process: each run replaces both files.
  static testing::MemoryFileSystem files;
  files.AddFile(kSettingsPath, fuzzing::AsText(image));
  files.AddFile(kHostConfigFileName, fuzzing::AsText(image));

  const Result<SettingsRecord> settings = ReadSettingsRecord(files, kSettingsPath);
  FUZZ_CHECK(settings.ok() == (size >= kSettingsRecordSize));
  if (!settings.ok()) FUZZ_CHECK(settings.error().code == kReadBeyondEnd);
  if (settings.ok()) {
    const SettingsRecord& record = settings.value();
    FUZZ_CHECK(record.activity_prefix.size() <= kActivityPrefixCapacity);
    for (const std::string* path : {&record.list_path, &record.transfers_path, &record.callers_path,
                                    &record.activity_dir, &record.who_called_path, &record.top_path,
                                    &record.home_dir}) {
      FUZZ_CHECK(path->size() <= kPathCapacity);
    }
  }

  const Result<HostConfig> host = ReadHostConfig(files, "");
  FUZZ_CHECK(host.ok() == (size >= kHostConfigRecordSize));
  if (host.ok()) {
    FUZZ_CHECK(host.value().sysop_first_name.size() <= kSysopFirstNameCapacity);
    FUZZ_CHECK(host.value().system_name.size() <= kSystemNameCapacity);
    FUZZ_CHECK(host.value().files_dir.size() <= kHostDirCapacity);
    FUZZ_CHECK(host.value().users_dir.size() <= kHostDirCapacity);
  }

  const Result<ActivityLabels> labels = ReadActivityLabels(files, kSettingsPath);
  FUZZ_CHECK(labels.ok());
  CheckLabelCapacities(labels.value());
  // Labels written back into their block read the same.
  std::vector<std::byte> block(kActivityLabelsBytes);
  EncodeActivityLabels(labels.value(), block);
  FUZZ_CHECK(DecodeActivityLabels(block) == labels.value());

  // The run record added to each node's history is made from the image's
  // first bytes, so its counters take any value.
  NodeStats run = DecodeNodeStats(std::as_bytes(image.first(std::min(size, kNodeStatsBytes))));
  AverageRunRecord(run);

  ScopedOpenMode mode(files, open_mode::kReadWriteCompatibility);
  std::unique_ptr<File> file = std::move(files.OpenRecordFile(kSettingsPath)).value();
  int records = 0;
  for (int node = 1; node <= kNodeCount; ++node) {
    const std::size_t offset = NodeStatsOffset(node);
    const Result<std::optional<NodeStats>> stored = ReadNodeRecord(*file, node);
    FUZZ_CHECK(stored.ok());
    // A record the file reaches is there; one it cuts short reads its missing bytes as zero.
    FUZZ_CHECK(stored.value().has_value() == (size > offset));
    if (!stored.value()) break;
    ++records;
    FUZZ_CHECK(*stored.value() == DecodeNodeStats(std::as_bytes(image.subspan(offset, std::min(kNodeStatsBytes, size - offset)))));
    NodeStats history = *stored.value();
    MergeNodeStats(run, history);
    FUZZ_CHECK(WriteNodeRecord(*file, node, history).ok());
    const Result<std::optional<NodeStats>> again = ReadNodeRecord(*file, node);
    FUZZ_CHECK(again.ok() && again.value() == history);
  }
  FUZZ_CHECK(file->Close().ok());

  // The cycle wrote the node records only (a cut-short one completed): every
  // byte before the first record and after the last one is kept.
  const std::string written = files.Contents(kSettingsPath).value();
  const std::string_view after = written;  // compared in place, without copies of its parts
  const std::string_view before = fuzzing::AsText(image);
  const std::size_t records_begin = std::min(size, kNodeStatsOffset);
  const std::size_t records_end = records_begin + static_cast<std::size_t>(records) * kNodeStatsBytes;
  FUZZ_CHECK(after.size() == std::max(size, records_end));
  FUZZ_CHECK(after.substr(0, records_begin) == before.substr(0, records_begin));
  if (size > records_end) FUZZ_CHECK(after.substr(records_end) == before.substr(records_end));
  return 0;
}
