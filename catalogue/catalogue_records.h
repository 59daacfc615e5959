// The host's file catalogue: "filearea.dat" (one 303-byte AreaRecord per file
// area) and "allfiles.dat" (one 297-byte FileRecord per file; record 0 is not
// a file).
#pragma once

#include <cstddef>

namespace quorix {

inline constexpr std::size_t kAreaRecordSize = 303;
inline constexpr std::size_t kAreaNameCapacity = 30;  // the first 30 characters are kept

inline constexpr std::size_t kFileRecordSize = 297;

namespace file_offset {
inline constexpr std::size_t kLeadingField = 0;    // 32-bit; taken only when 0
inline constexpr std::size_t kSize = 4;            // signed 32-bit, bytes
inline constexpr std::size_t kName = 8;            // capacity 12
inline constexpr std::size_t kDescription = 74;    // capacity 64
inline constexpr std::size_t kDownloads = 139;     // unsigned 16-bit
inline constexpr std::size_t kArea = 143;          // unsigned 16-bit, 1 to 999
}  // namespace file_offset

inline constexpr std::size_t kFileNameCapacity = 12;
inline constexpr std::size_t kDescriptionCapacity = 64;

}  // namespace quorix
