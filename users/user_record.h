// The host's user file "allusers.dat": blocks of one 870-byte UserRecord
// followed by ExtensionCount items of 4 bytes.
#pragma once

#include <cstddef>

namespace quorix {

inline constexpr std::size_t kUserRecordSize = 870;
inline constexpr std::size_t kUserExtensionItemSize = 4;

namespace user_offset {
inline constexpr std::size_t kName = 4;  // length byte, then that many characters
inline constexpr std::size_t kMessagesWritten = 816;  // unsigned 16-bit
inline constexpr std::size_t kUploads = 818;
inline constexpr std::size_t kDownloads = 820;
inline constexpr std::size_t kTimesCalled = 822;
inline constexpr std::size_t kKbUploaded = 834;    // signed 32-bit
inline constexpr std::size_t kKbDownloaded = 838;  // signed 32-bit
}  // namespace user_offset

}  // namespace quorix
