// A file system held in memory for the fuzz targets: DOS paths are looked up
// ignoring letter case and separator kind, files are byte vectors, and a file
// opened for reading refuses writes. Directories are not modelled: a missing
// file is error 2 wherever it would be.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_system.h"

namespace quorix::fuzzing {

class MemoryFileSystem : public FileSystem {
 public:
  void Put(std::string_view dos_path, std::span<const std::byte> bytes);
  void Put(std::string_view dos_path, std::span<const std::uint8_t> bytes);
  // The file's bytes, or nothing when there is no such file.
  const std::vector<std::byte>* Contents(std::string_view dos_path) const;

  Result<std::unique_ptr<File>> Open(std::string_view dos_path, Access access) override;
  Result<std::unique_ptr<File>> Create(std::string_view dos_path) override;
  Result<std::optional<std::string>> Search(std::string_view dos_path) override;
  Status Delete(std::string_view dos_path) override;

 private:
  struct Entry {
    std::string stored_name;  // the last component as first written
    std::shared_ptr<std::vector<std::byte>> bytes;
  };

  // The lookup key: ASCII letters upper case, "/" as "\".
  static std::string Key(std::string_view dos_path);

  std::map<std::string, Entry> entries_;
};

}  // namespace quorix::fuzzing
