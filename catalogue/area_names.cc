/*
 * Loads the area names into memory and looks them up by area number. ReadAreaNames decodes
 * fixed-size records in file order, so an area's number is its record's position, counted from 1.
 * AreaNameTable then answers from its vector alone.
 */
#include "catalogue/area_names.h"

#include <array>

#include "catalogue/catalogue_records.h"
#include "files/buffered_reader.h"
#include "records/byte_reader.h"
#include "text/fixed_string.h"
#include "settings/settings_record.h"

namespace quorix {

std::string_view AreaNameTable::Name(unsigned area) const {
  if (area == 0 || area > names_.size()) return {};
  return names_[area - 1];
}

Result<AreaNameTable> ReadAreaNames(FileSystem& files, std::string_view path) {
  QX_ASSIGN_OR_RETURN(std::unique_ptr<File> file, files.OpenHostFile(path));
  QX_ASSIGN_OR_RETURN(const std::uint64_t size, file->Size());
  // The division drops a partial record at the end: 700 bytes give two records of 303, and the
  // last 94 bytes are not decoded.
  const std::uint64_t whole_records = size / kAreaRecordSize;
  const std::size_t kept = static_cast<std::size_t>(std::min<std::uint64_t>(whole_records, kAreaCount));

  std::vector<std::string> names;
  names.reserve(kept);
  BufferedReader reader(*file, static_cast<std::size_t>(64) * 1024);
  std::array<std::byte, kAreaRecordSize> record;
  while (names.size() < kept) {
    QX_ASSIGN_OR_RETURN(const std::size_t got, reader.Read(record));
    if (got != record.size()) {
      return MakeDosError(kReadBeyondEnd, "reading", file->name(),
                          "record " + std::to_string(names.size() + 1));
    }
    AreaRecord area;
    DecodeFields(kAreaRecordLayout, ByteReader(record), area);
    names.push_back(CutTo(area.name, kAreaNameCapacity));
  }
  QX_TRY(file->Close());
  return AreaNameTable(std::move(names));
}

}  // namespace quorix
