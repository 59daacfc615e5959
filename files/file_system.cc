/*
 * Holds the defaults a file system gets when it does not override them, and helpers built on the
 * virtual calls. The defaults differ: LockFile succeeds without locking, MakeDirectory returns an
 * error, and ReadAt is a broken precondition.
 */
#include "files/file_system.h"

#include "text/fixed_string.h"

#include "text/precondition.h"

namespace quorix {

Access AccessOfOpenMode(std::uint8_t mode) {
  // Only the access bits count: 42h gives 2, read and write; 40h gives 0, read. Values 3 to 7 also
  // read.
  switch (mode & 0x07) {
    case 1: return Access::kWrite;
    case 2: return Access::kReadWrite;
    default: return Access::kRead;
  }
}

Result<std::size_t> File::ReadAt(std::uint64_t, std::span<std::byte>) {
  PreconditionFailed("a positioned read of a file that has none");
}

Result<std::unique_ptr<FileLock>> FileSystem::LockFile(std::string_view) {
  return std::make_unique<FileLock>();  // no lock: the run goes on as it did before locks
}

Status ReadExact(File& file, std::span<std::byte> buffer) {
  QX_ASSIGN_OR_RETURN(std::size_t got, file.Read(buffer));
  if (got != buffer.size()) return MakeDosError(kReadBeyondEnd, "reading", file.name());
  return Status::Ok();
}

Status WriteText(File& file, std::string_view text) {
  return file.Write(std::as_bytes(std::span(text.data(), text.size())));
}

Status FileSystem::MakeDirectory(std::string_view dos_path) {
  return MakeDosError(kAccessDenied, "creating", std::string(dos_path), "this file system makes no directories");
}

std::string FileSystem::CommitNameOf(std::string_view dos_path) {
  // An error here is not passed on; like an empty host path it leads to the upper-cased DOS path.
  const Result<std::string> host = HostPathOf(dos_path);
  if (host.ok() && !host.value().empty()) return host.value();
  return AsciiUpper(dos_path);
}

}  // namespace quorix
