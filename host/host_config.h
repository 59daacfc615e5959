// The BBS host's configuration record: the first 807 bytes of "makewild.dat"
// in the host's home directory, of which six values are kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/file_system.h"
#include "common/status.h"

namespace quorix {

inline constexpr std::string_view kHostConfigFileName = "makewild.dat";
inline constexpr std::size_t kHostConfigRecordSize = 807;

namespace host_offset {
inline constexpr std::size_t kSysopFirstName = 6;   // up to 15 characters
inline constexpr std::size_t kSysopLastName = 22;   // up to 15
inline constexpr std::size_t kSystemName = 64;      // up to 30
inline constexpr std::size_t kFilesDir = 95;        // up to 67
inline constexpr std::size_t kUsersDir = 163;       // up to 67
inline constexpr std::size_t kExtensionCount = 803; // unsigned 16-bit
}  // namespace host_offset

inline constexpr std::size_t kSysopNameCapacity = 15;
inline constexpr std::size_t kSystemNameCapacity = 30;
inline constexpr std::size_t kHostDirCapacity = 67;

struct HostConfig {
  std::string sysop_first_name;
  std::string sysop_last_name;
  std::string system_name;
  std::string files_dir;
  std::string users_dir;
  std::uint16_t extension_count = 0;
};

HostConfig ParseHostConfig(std::span<const std::byte> record);

// Reads record 0 of home_dir + "makewild.dat" (the name appended with no
// separator) under the record-file open mode. A file shorter than 807 bytes
// is error 100.
Result<HostConfig> ReadHostConfig(FileSystem& files, std::string_view home_dir);

}  // namespace quorix
