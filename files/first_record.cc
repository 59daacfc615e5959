/*
 * Reads exactly `record_size` bytes from the start of a newly opened file, and gives them only if
 * the close succeeds too.
 */
#include "files/first_record.h"

#include <memory>

namespace quorix {

Result<std::vector<std::byte>> ReadFirstRecord(FileSystem& files, std::string_view path, std::size_t record_size) {
  QX_ASSIGN_OR_RETURN(std::unique_ptr<File> file, files.OpenRecordFile(path));
  std::vector<std::byte> bytes(record_size);
  QX_TRY(ReadExact(*file, bytes));
  QX_TRY(file->Close());
  return bytes;
}

}  // namespace quorix
