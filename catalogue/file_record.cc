#include "catalogue/file_record.h"

#include <array>

#include "catalogue/catalogue_records.h"
#include "common/byte_reader.h"

namespace quorix {

FileRecord ParseFileRecord(std::span<const std::byte> bytes) {
  FileRecord record;
  DecodeFields(kFileRecordLayout, ByteReader(bytes), record);
  return record;
}

DosError RecordReadError(const File& file, std::uint64_t number) {
  return MakeDosError(kReadBeyondEnd, "reading", file.name(), "record " + std::to_string(number));
}

Result<FileRecord> ReadFileRecord(File& file, std::uint32_t number) {
  if (number == 0) return RecordReadError(file, number);
  std::array<std::byte, kFileRecordSize> bytes;
  QX_TRY(file.Seek(static_cast<std::uint64_t>(number - 1) * kFileRecordSize));
  QX_ASSIGN_OR_RETURN(const std::size_t got, file.Read(bytes));
  if (got != bytes.size()) return RecordReadError(file, number);
  return ParseFileRecord(bytes);
}

}  // namespace quorix
