/*
 * Runs one field table in both directions, so decoding and encoding share the same offsets; a read
 * from disk fetches the first record, hands any error on to the caller, and only then decodes.
 */
#include "settings/settings_record.h"

#include "records/byte_reader.h"
#include "files/first_record.h"

namespace quorix {

SettingsRecord ParseSettingsRecord(std::span<const std::byte> bytes) {
  SettingsRecord record;
  DecodeFields(kSettingsLayout, ByteReader(bytes), record);
  return record;
}

void EncodeSettingsRecord(const SettingsRecord& record, std::span<std::byte> bytes) {
  EncodeFields(kSettingsLayout, record, bytes);
}

Result<SettingsRecord> ReadSettingsRecord(FileSystem& files, std::string_view path) {
  QX_ASSIGN_OR_RETURN(const std::vector<std::byte> bytes, ReadFirstRecord(files, path, kSettingsRecordSize));
  return ParseSettingsRecord(bytes);
}

}  // namespace quorix
