// The parts of the tools' file writing that are the same on every platform.
#include <filesystem>

#include "tools/atomic_file.h"

namespace quorix::tools {

DosError NotARegularFile(const std::string& path, std::string_view kind) {
  return MakeDosError(kAccessDenied, "opening", path, "it is " + std::string(kind) + ", not a regular file");
}

// The sentence ends in limit.what, so with kTomlLimit it reads "more than the 16777216 bytes (16
// MiB) a settings description may have".
DosError LongerThanTheLimit(const std::string& path, std::uint64_t size, const ReadLimit& limit) {
  return MakeDosError(kAccessDenied, "reading", path,
                      "the file has " + std::to_string(size) + " bytes, more than the " +
                          std::to_string(limit.max_bytes) + " bytes " + std::string(limit.what));
}

Status WriteFileAtomically(const std::string& path, std::span<const std::byte> bytes,
                           Replace replace, const RenameStep& rename) {
  // The first step that fails returns at once, and the writer then goes out of scope without a
  // Commit, which is what drops the temporary file.
  AtomicFileWriter writer;
  QX_TRY(writer.Open(path, replace, rename));
  QX_TRY(writer.Write(bytes));
  return writer.Commit();
}

Status MakeDirectories(const std::string& path) {
  std::error_code error;
  // With an error_code the call reports a failure instead of throwing. A directory that is already
  // there is no error, so this may be called again for the same path.
  std::filesystem::create_directories(path, error);
  if (error) return MakeDosError(kPathNotFound, "creating directory", path, error.message());
  return Status::Ok();
}

}  // namespace quorix::tools
