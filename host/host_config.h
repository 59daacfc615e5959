// The BBS host's configuration record: the first 807 bytes of "makewild.dat"
// in the host's home directory, of which six values are kept.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_system.h"
#include "records/host_files.h"
#include "records/record_layout.h"
#include "text/status.h"

namespace quorix {

inline constexpr std::size_t kHostConfigRecordSize = 807;

// Characters taken from each name field of the record.
inline constexpr std::size_t kSysopFirstNameCapacity = 15;
inline constexpr std::size_t kSysopLastNameCapacity = 15;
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

// The fields read from the record; every other byte is not read.
inline constexpr std::array<RecordField<HostConfig>, 6> kHostConfigLayout = {{
    Field<HostConfig>("SysopFirstName", 6, FieldKind::kText, kSysopFirstNameCapacity, 1,
                      &MemberElements<&HostConfig::sysop_first_name, HostConfig>),
    Field<HostConfig>("SysopLastName", 22, FieldKind::kText, kSysopLastNameCapacity, 1,
                      &MemberElements<&HostConfig::sysop_last_name, HostConfig>),
    Field<HostConfig>("SystemName", 64, FieldKind::kText, kSystemNameCapacity, 1,
                      &MemberElements<&HostConfig::system_name, HostConfig>),
    Field<HostConfig>("FilesDir", 95, FieldKind::kText, kHostDirCapacity, 1,
                      &MemberElements<&HostConfig::files_dir, HostConfig>),
    Field<HostConfig>("UsersDir", 163, FieldKind::kText, kHostDirCapacity, 1,
                      &MemberElements<&HostConfig::users_dir, HostConfig>),
    Field<HostConfig>("ExtensionCount", 803, FieldKind::kU16, 0, 1,
                      &MemberElements<&HostConfig::extension_count, HostConfig>),
}};
static_assert(kHostConfigLayout.back().end() <= kHostConfigRecordSize);

namespace host_offset {
inline constexpr std::size_t kSysopFirstName = FieldNamed(kHostConfigLayout, "SysopFirstName").offset;
inline constexpr std::size_t kSysopLastName = FieldNamed(kHostConfigLayout, "SysopLastName").offset;
inline constexpr std::size_t kSystemName = FieldNamed(kHostConfigLayout, "SystemName").offset;
inline constexpr std::size_t kFilesDir = FieldNamed(kHostConfigLayout, "FilesDir").offset;
inline constexpr std::size_t kUsersDir = FieldNamed(kHostConfigLayout, "UsersDir").offset;
inline constexpr std::size_t kExtensionCount = FieldNamed(kHostConfigLayout, "ExtensionCount").offset;
}  // namespace host_offset

HostConfig ParseHostConfig(std::span<const std::byte> record);

// The record's bytes for a configuration (tools and test builders); bytes the
// program does not read are zero.
std::vector<std::byte> EncodeHostConfig(const HostConfig& config);

// Reads record 0 of home_dir + "makewild.dat" (the name appended with no
// separator) under the record-file open mode. A file shorter than 807 bytes
// is error 100.
Result<HostConfig> ReadHostConfig(FileSystem& files, std::string_view home_dir);

}  // namespace quorix
