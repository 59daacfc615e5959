// One FileRecord of "allfiles.dat", decoded, and its re-reading by record
// number (the 1-based position; record n starts at (n - 1) x 297).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "catalogue/catalogue_records.h"
#include "files/file_system.h"
#include "text/status.h"

namespace quorix {

// Decodes the fields the bulletins use; a short span reads as zero.
FileRecord ParseFileRecord(std::span<const std::byte> bytes);

// The fields of a listed file that its line and the totals use. The texts
// are views of the bytes the file was read from.
struct ListedFile {
  std::int32_t size = 0;
  std::uint16_t downloads = 0;
  std::uint16_t area = 0;
  std::string_view name;         // up to 12 characters
  std::string_view description;  // up to 64 characters
};

// Decodes a ListedFile, as ParseFileRecord decodes those fields, in place.
ListedFile ParseListedFile(std::span<const std::byte> bytes);

// The error of a record that could not be read whole, naming its number.
DosError RecordReadError(const File& file, std::uint64_t number);

// Positions to record `number` - 1 and reads that one record.
Result<FileRecord> ReadFileRecord(File& file, std::uint32_t number);

}  // namespace quorix
