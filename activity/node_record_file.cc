#include "activity/node_record_file.h"

#include <array>
#include <cstddef>
#include <string>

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

Result<ActivityLabels> ReadActivityLabels(FileSystem& files, std::string_view settings_path) {
  QX_ASSIGN_OR_RETURN(std::unique_ptr<File> file, files.OpenRecordFile(settings_path));
  std::array<std::byte, kActivityLabelsBytes> block{};
  QX_ASSIGN_OR_RETURN(const std::uint64_t size, file->Size());
  std::size_t got = 0;
  if (size > kActivityLabelsOffset) {
    QX_TRY(file->Seek(kActivityLabelsOffset));
    QX_ASSIGN_OR_RETURN(got, file->Read(block));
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
