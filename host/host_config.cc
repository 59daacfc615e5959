/*
 * Converts the host's configuration record to and from HostConfig. One layout table drives both
 * directions, so a field's offset and width agree in decoding and encoding.
 */
#include "host/host_config.h"

#include <vector>

#include "records/byte_reader.h"
#include "files/first_record.h"

namespace quorix {

HostConfig ParseHostConfig(std::span<const std::byte> record) {
  HostConfig config;
  DecodeFields(kHostConfigLayout, ByteReader(record), config);
  return config;
}

std::vector<std::byte> EncodeHostConfig(const HostConfig& config) {
  std::vector<std::byte> record(kHostConfigRecordSize);
  EncodeFields(kHostConfigLayout, config, record);
  return record;
}

Result<HostConfig> ReadHostConfig(FileSystem& files, std::string_view home_dir) {
  const std::string path = std::string(home_dir) + std::string(kHostConfigFileName);
  // A failed read returns its error from here, so only a successfully read record is parsed.
  QX_ASSIGN_OR_RETURN(const std::vector<std::byte> bytes, ReadFirstRecord(files, path, kHostConfigRecordSize));
  return ParseHostConfig(bytes);
}

}  // namespace quorix
