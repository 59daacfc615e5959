// The parts of the tools' file writing that are the same on every platform.
#include <filesystem>

#include "tools/atomic_file.h"

namespace quorix::tools {

Status WriteFileAtomically(const std::string& path, std::span<const std::byte> bytes,
                           Replace replace, const RenameStep& rename) {
  AtomicFileWriter writer;
  QX_TRY(writer.Open(path, replace, rename));
  QX_TRY(writer.Write(bytes));
  return writer.Commit();
}

Status MakeDirectories(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) return MakeDosError(kPathNotFound, "creating directory", path, error.message());
  return Status::Ok();
}

}  // namespace quorix::tools
