// The host's file catalogue: "filearea.dat" (one 303-byte AreaRecord per file
// area) and "allfiles.dat" (one 297-byte FileRecord per file; record 0 is not
// a file).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "records/record_layout.h"

namespace quorix {

inline constexpr std::size_t kAreaRecordSize = 303;
inline constexpr std::size_t kAreaNameCapacity = 30;  // the first 30 characters are kept

struct AreaRecord {
  std::string name;  // a length byte and that many characters
};

// Only the name is read; the rest of the record is not.
inline constexpr std::array<RecordField<AreaRecord>, 1> kAreaRecordLayout = {{
    Field<AreaRecord>("Name", 0, FieldKind::kText, 255, 1, &MemberElements<&AreaRecord::name, AreaRecord>),
}};
static_assert(kAreaRecordLayout.back().end() <= kAreaRecordSize);

inline constexpr std::size_t kFileRecordSize = 297;
inline constexpr std::size_t kFileNameCapacity = 12;
inline constexpr std::size_t kDescriptionCapacity = 64;

struct FileRecord {
  std::uint32_t leading_field = 0;  // the file is taken only when this is 0
  std::int32_t size = 0;            // bytes
  std::string name;                 // up to 12 characters
  std::string description;          // up to 64 characters
  std::uint16_t downloads = 0;
  std::uint16_t area = 0;
};

// The fields read from a FileRecord; bytes 21 to 73, 141 to 142 and 145 on
// are not read.
inline constexpr std::array<RecordField<FileRecord>, 6> kFileRecordLayout = {{
    Field<FileRecord>("LeadingField", 0, FieldKind::kU32, 0, 1,
                      &MemberElements<&FileRecord::leading_field, FileRecord>),
    Field<FileRecord>("Size", 4, FieldKind::kS32, 0, 1, &MemberElements<&FileRecord::size, FileRecord>),
    Field<FileRecord>("Name", 8, FieldKind::kText, kFileNameCapacity, 1,
                      &MemberElements<&FileRecord::name, FileRecord>),
    Field<FileRecord>("Description", 74, FieldKind::kText, kDescriptionCapacity, 1,
                      &MemberElements<&FileRecord::description, FileRecord>),
    Field<FileRecord>("Downloads", 139, FieldKind::kU16, 0, 1, &MemberElements<&FileRecord::downloads, FileRecord>),
    Field<FileRecord>("Area", 143, FieldKind::kU16, 0, 1, &MemberElements<&FileRecord::area, FileRecord>),
}};
static_assert(kFileRecordLayout.back().end() <= kFileRecordSize);

// Names of the offsets the catalogue's reading and listing passes read directly.
namespace file_offset {
inline constexpr std::size_t kLeadingField = FieldNamed(kFileRecordLayout, "LeadingField").offset;
inline constexpr std::size_t kSize = FieldNamed(kFileRecordLayout, "Size").offset;
inline constexpr std::size_t kName = FieldNamed(kFileRecordLayout, "Name").offset;
inline constexpr std::size_t kDescription = FieldNamed(kFileRecordLayout, "Description").offset;
inline constexpr std::size_t kDownloads = FieldNamed(kFileRecordLayout, "Downloads").offset;
inline constexpr std::size_t kArea = FieldNamed(kFileRecordLayout, "Area").offset;
}  // namespace file_offset

}  // namespace quorix
