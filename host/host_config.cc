#include "host/host_config.h"

#include <memory>
#include <vector>

#include "common/byte_reader.h"

namespace quorix {

HostConfig ParseHostConfig(std::span<const std::byte> record) {
  const ByteReader reader(record);
  HostConfig config;
  config.sysop_first_name = reader.PString(host_offset::kSysopFirstName, kSysopNameCapacity);
  config.sysop_last_name = reader.PString(host_offset::kSysopLastName, kSysopNameCapacity);
  config.system_name = reader.PString(host_offset::kSystemName, kSystemNameCapacity);
  config.files_dir = reader.PString(host_offset::kFilesDir, kHostDirCapacity);
  config.users_dir = reader.PString(host_offset::kUsersDir, kHostDirCapacity);
  config.extension_count = reader.U16(host_offset::kExtensionCount);
  return config;
}

Result<HostConfig> ReadHostConfig(FileSystem& files, std::string_view home_dir) {
  const std::string path = std::string(home_dir) + std::string(kHostConfigFileName);
  QX_ASSIGN_OR_RETURN(std::unique_ptr<File> file, files.OpenRecordFile(path));
  std::vector<std::byte> bytes(kHostConfigRecordSize);
  QX_TRY(ReadExact(*file, bytes));
  QX_TRY(file->Close());
  return ParseHostConfig(bytes);
}

}  // namespace quorix
