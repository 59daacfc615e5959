/*
 * Moves node history records and the activity labels between the open settings file and their
 * structs, leaving the byte layouts to the decode and encode functions. Reading the labels can
 * also take a snapshot of the records behind them, which NodeRecordsAhead later decodes without
 * touching the file. A missing record comes back as an empty optional, whereas a failed seek, read
 * or write of a single record is an error whose detail names the node.
 */
#include "activity/node_record_file.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <utility>

namespace quorix {

namespace {

// Names the record in a failure's message.
Status ForRecord(Status status, int node) {
  if (status.ok()) return status;
  DosError error = status.error();
  error.detail = "node record " + std::to_string(node);
  return error;
}

}  // namespace

std::optional<NodeStats> NodeRecordsAhead::Record(int node) const {
  // bytes_ begins at the first record, so the file offset is rebased to it. With 300 bytes held
  // and a start of 220, 80 bytes are copied and the remaining 140 stay zero.
  const std::size_t start = NodeStatsOffset(node) - kNodeStatsOffset;
  if (bytes_.size() <= start) return std::nullopt;
  std::array<std::byte, kNodeStatsBytes> record{};
  const std::size_t present = std::min(kNodeStatsBytes, bytes_.size() - start);
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(start), present, record.begin());
  return DecodeNodeStats(record);
}

Result<ActivityLabels> ReadActivityLabels(FileSystem& files, std::string_view settings_path,
                                          NodeRecordsAhead* records_ahead) {
  QX_ASSIGN_OR_RETURN(std::unique_ptr<File> file, files.OpenRecordFile(settings_path));
  std::array<std::byte, kActivityLabelsBytes> block{};
  QX_ASSIGN_OR_RETURN(const std::uint64_t size, file->Size());
  std::size_t got = 0;
  if (size > kActivityLabelsOffset) {
    QX_TRY(file->Seek(kActivityLabelsOffset));
    QX_ASSIGN_OR_RETURN(got, file->Read(block));
  }
  if (records_ahead != nullptr) {
    // The records follow the labels directly; the file stands at the first.
    if (size <= kNodeStatsOffset) {
      // No record exists, which is itself a known answer: bytes_ stays empty and Record gives
      // nothing.
      records_ahead->known_ = true;
    } else if (got == block.size()) {
      // Only a full read of the labels leaves the file position at the first record, so a short
      // one skips this and known_ stays false.
      std::vector<std::byte> records(static_cast<std::size_t>(std::min<std::uint64_t>(size, kFullSettingsFileSize)) -
                                     kNodeStatsOffset);
      Result<std::size_t> read = file->Read(records);
      if (read.ok()) {
        // Shrunk to what was read, because Record takes the size as the end of the file.
        records.resize(read.value());
        records_ahead->bytes_ = std::move(records);
        records_ahead->known_ = true;
      }
    }
  }
  QX_TRY(file->Close());
  return DecodeActivityLabels(std::span<const std::byte>(block.data(), got));
}

Result<std::optional<NodeStats>> ReadNodeRecord(File& settings, int node) {
  const std::size_t offset = NodeStatsOffset(node);
  QX_ASSIGN_OR_RETURN(const std::uint64_t size, settings.Size());
  if (size <= offset) return std::optional<NodeStats>();
  // A record cut short by the end of the file reads its missing bytes as zero.
  QX_TRY(ForRecord(settings.Seek(offset), node));
  std::array<std::byte, kNodeStatsBytes> record{};
  QX_TRY(ForRecord(settings.Read(record).status(), node));
  return std::optional<NodeStats>(DecodeNodeStats(record));
}

Status WriteNodeRecord(File& settings, int node, const NodeStats& history) {
  const auto record = EncodeNodeStats(history);
  // Needed even straight after ReadNodeRecord, whose read moved the position past the record's
  // start.
  QX_TRY(ForRecord(settings.Seek(NodeStatsOffset(node)), node));
  return ForRecord(settings.Write(record), node);
}

Result<std::optional<NodeStats>> ReadStoredNodeRecord(FileSystem& files, std::string_view settings_path,
                                                      int node) {
  QX_ASSIGN_OR_RETURN(std::unique_ptr<File> file, files.OpenRecordFile(settings_path));
  QX_ASSIGN_OR_RETURN(std::optional<NodeStats> history, ReadNodeRecord(*file, node));
  QX_TRY(file->Close());
  return history;
}

}  // namespace quorix
