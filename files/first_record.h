// Record 0 of a file of fixed-size records: the settings record and the
// host's configuration record are both read this way.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "files/file_system.h"
#include "text/status.h"

namespace quorix {

// Opens the file under the record-file open mode, reads its first
// `record_size` bytes and closes it. A shorter file is error 100.
Result<std::vector<std::byte>> ReadFirstRecord(FileSystem& files, std::string_view path, std::size_t record_size);

}  // namespace quorix
