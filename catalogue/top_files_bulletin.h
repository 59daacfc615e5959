// The top files bulletin: the fifteen most downloaded taken files in a
// coloured box, with the host's display codes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalogue/file_record.h"
#include "catalogue/top_table.h"
#include "files/file_system.h"
#include "text/status.h"

namespace quorix {

// The framed row of one file: name, downloads, size, description cut or
// padded to 47 characters.
std::string TopFileRow(const FileRecord& record);

// The row of a slot that holds no file: the frame with blanks inside.
std::string EmptyTopRow();

// Creates the bulletin (replacing an existing file), writes it whole, reading
// the shown files' records by number from the open "allfiles.dat", and closes
// it; gives its size in bytes. On a failure the lines written so far are kept.
// With `shown`, the records of the files shown are added to it in order.
Result<std::uint64_t> WriteTopFiles(FileSystem& files, std::string_view top_path, std::string_view system_name,
                                    const TopTable& table, File& catalogue,
                                    std::vector<FileRecord>* shown = nullptr);

}  // namespace quorix
