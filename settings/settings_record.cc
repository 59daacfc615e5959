#include "settings/settings_record.h"

#include <memory>
#include <vector>

#include "common/byte_reader.h"

namespace quorix {

namespace {
template <std::size_t N>
void CopyBlock(const ByteReader& reader, std::size_t offset, std::array<std::uint8_t, N>& block) {
  for (std::size_t i = 0; i < N; ++i) block[i] = reader.U8(offset + i);
}
}  // namespace

SettingsRecord ParseSettingsRecord(std::span<const std::byte> bytes) {
  const ByteReader reader(bytes);
  SettingsRecord record;
  CopyBlock(reader, settings_offset::kReportFlags, record.report_flags);
  CopyBlock(reader, settings_offset::kExcludedUsers, record.excluded_users);
  CopyBlock(reader, settings_offset::kNodeSwitches, record.node_switches);
  CopyBlock(reader, settings_offset::kAreaSwitches, record.area_switches);
  record.activity_prefix = reader.PString(settings_offset::kActivityPrefix, kActivityPrefixCapacity);
  record.list_path = reader.PString(settings_offset::kListPath, kPathCapacity);
  record.transfers_path = reader.PString(settings_offset::kTransfersPath, kPathCapacity);
  record.callers_path = reader.PString(settings_offset::kCallersPath, kPathCapacity);
  record.activity_dir = reader.PString(settings_offset::kActivityDir, kPathCapacity);
  record.who_called_path = reader.PString(settings_offset::kWhoCalledPath, kPathCapacity);
  record.top_path = reader.PString(settings_offset::kTopPath, kPathCapacity);
  record.home_dir = reader.PString(settings_offset::kHomeDir, kPathCapacity);
  return record;
}

Result<SettingsRecord> ReadSettingsRecord(FileSystem& files, std::string_view path) {
  QX_ASSIGN_OR_RETURN(std::unique_ptr<File> file, files.OpenRecordFile(path));
  std::vector<std::byte> bytes(kSettingsRecordSize);
  QX_TRY(ReadExact(*file, bytes));
  QX_TRY(file->Close());
  return ParseSettingsRecord(bytes);
}

}  // namespace quorix
