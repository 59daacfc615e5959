// One FileRecord of "allfiles.dat", decoded, and its re-reading by record
// number (the 1-based position; record n starts at (n - 1) x 297).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "common/file_system.h"
#include "common/status.h"

namespace quorix {

struct FileRecord {
  std::uint32_t leading_field = 0;  // the file is taken only when this is 0
  std::int32_t size = 0;            // bytes
  std::string name;                 // up to 12 characters
  std::string description;          // up to 64 characters
  std::uint16_t downloads = 0;
  std::uint16_t area = 0;
};

// Decodes the fields the bulletins use; a short span reads as zero.
FileRecord ParseFileRecord(std::span<const std::byte> bytes);

// The error of a record that could not be read whole, naming its number.
DosError RecordReadError(const File& file, std::uint64_t number);

// Positions to record `number` - 1 and reads that one record.
Result<FileRecord> ReadFileRecord(File& file, std::uint32_t number);

}  // namespace quorix
