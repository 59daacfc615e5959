// The area name table: the names of file areas 1 to 999 from "filearea.dat",
// one 303-byte AreaRecord per area in area order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "files/file_system.h"
#include "text/status.h"

namespace quorix {

class AreaNameTable {
 public:
  AreaNameTable() = default;
  explicit AreaNameTable(std::vector<std::string> names) : names_(std::move(names)) {}

  // The area's name; empty for an area without an AreaRecord.
  std::string_view Name(unsigned area) const;
  std::size_t size() const { return names_.size(); }

 private:
  std::vector<std::string> names_;  // entry k - 1 names area k
};

// Reads the names (first 30 characters) of the whole records of the file;
// records beyond the 999th are not read.
Result<AreaNameTable> ReadAreaNames(FileSystem& files, std::string_view path);

}  // namespace quorix
