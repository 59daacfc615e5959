/*
 * Turns record bytes into fields, through a layout table for a full record or by direct offsets
 * for the few fields a list line needs. Reading by number seeks, reads one record and decodes it
 * only when it came whole; zero and short reads share one error.
 */
#include "catalogue/file_record.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "catalogue/catalogue_records.h"
#include "records/byte_reader.h"

namespace quorix {

FileRecord ParseFileRecord(std::span<const std::byte> bytes) {
  FileRecord record;
  DecodeFields(kFileRecordLayout, ByteReader(bytes), record);
  return record;
}

namespace {

// A length byte and up to `capacity` characters, in place (ByteReader::PString
// without the copy).
std::string_view PStringView(const ByteReader& fields, std::size_t offset, std::size_t capacity) {
  // The cap keeps a damaged length byte from reaching into the next field: 200 in a name of
  // capacity 12 gives 12.
  const std::size_t length = std::min<std::size_t>(fields.U8(offset), capacity);
  return fields.Bytes(offset + 1, length);
}

}  // namespace

ListedFile ParseListedFile(std::span<const std::byte> bytes) {
  const ByteReader fields(bytes);
  ListedFile file;
  file.size = fields.S32(file_offset::kSize);
  file.downloads = fields.U16(file_offset::kDownloads);
  file.area = fields.U16(file_offset::kArea);
  file.name = PStringView(fields, file_offset::kName, kFileNameCapacity);
  file.description = PStringView(fields, file_offset::kDescription, kDescriptionCapacity);
  return file;
}

DosError RecordReadError(const File& file, std::uint64_t number) {
  return MakeDosError(kReadBeyondEnd, "reading", file.name(), "record " + std::to_string(number));
}

Result<FileRecord> ReadFileRecord(File& file, std::uint32_t number) {
  // Numbers start at 1, so zero must stop here: number - 1 would wrap to 4294967295.
  if (number == 0) return RecordReadError(file, number);
  std::array<std::byte, kFileRecordSize> bytes;
  // Record 3 starts at 2 x 297 = 594.
  QX_TRY(file.Seek(static_cast<std::uint64_t>(number - 1) * kFileRecordSize));
  QX_ASSIGN_OR_RETURN(const std::size_t got, file.Read(bytes));
  if (got != bytes.size()) return RecordReadError(file, number);
  return ParseFileRecord(bytes);
}

}  // namespace quorix
