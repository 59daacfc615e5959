/*
 * Serves DOS-style paths from a POSIX file system. Calls that take a path first go through
 * ResolveDosPath, which walks the directories with FindEntry and settles on real host names; the
 * system call is then made on the host path found. Open files are PosixFile objects holding a
 * descriptor, and failures come back as DOS error codes instead of errno values. The directory
 * cache is state shared by these calls: FindEntry looks names up in it, so Create and Delete
 * report their changes to it, or later lookups would work from an old listing.
 */
#include "common/posix_file_system.h"

#include "common/directory_cache.h"
#include "common/dos_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace quorix {

namespace {

// An empty directory stands for the current one, so the name is returned alone and stays relative;
// adding a "/" would point it at the root.
std::string JoinHost(const std::string& directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  if (directory.back() == '/') return directory + std::string(name);
  return directory + "/" + std::string(name);
}

bool ReadHostDirectory(const std::string& directory, const std::function<void(std::string_view)>& add) {
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return false;
  while (const dirent* entry = ::readdir(dir)) add(entry->d_name);
  ::closedir(dir);
  return true;
}

// The cache key of a host directory: its device and inode, the same however
// the path is spelt. Nothing when the directory cannot be examined.
std::optional<std::string> DirectoryKey(const std::string& host_dir) {
  struct stat info;
  if (::stat(host_dir.c_str(), &info) != 0) return std::nullopt;
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

// The entry of `directory` that stands for `name` (PickDosEntry, or
// PickDosSearchEntry for a search). An exact match is found without reading
// the directory, and so is the name in capitals: of all the spellings of a
// name it is the first in byte order. Otherwise the listing comes from the
// cache, read once.
std::optional<std::string> FindEntry(const std::string& directory, std::string_view name, bool search,
                                     DirectoryCache* directories) {
  const std::string host_dir = directory.empty() ? "." : directory;
  struct stat info;
  // lstat does not follow links, so a symbolic link counts as an entry even when its target is
  // missing.
  if (::lstat(JoinHost(host_dir, name).c_str(), &info) == 0) return std::string(name);
  // A search pattern has to be matched against the listing, so the shortcut through capitals is
  // only for plain names.
  if (!(search && HasDosWildcards(name))) {
    std::string capitals(name);
    for (char& c : capitals) c = FoldDosCase(c);
    if (capitals != name && ::lstat(JoinHost(host_dir, capitals).c_str(), &info) == 0) return capitals;
  }
  if (directories != nullptr) {
    const std::optional<std::string> key = DirectoryKey(host_dir);
    if (!key) return std::nullopt;
    return directories->Find(*key, host_dir, name, search);
  }
  std::vector<std::string> entries;
  if (!ReadHostDirectory(host_dir, [&](std::string_view entry) { entries.emplace_back(entry); })) return std::nullopt;
  return search ? PickDosSearchEntry(entries, name) : PickDosEntry(entries, name);
}

// Follows links, so a link to a directory counts as one. An empty path is the current directory.
bool IsDirectory(const std::string& host_path) {
  struct stat info;
  return ::stat(host_path.empty() ? "." : host_path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Owns its descriptor: fd_ is -1 once closed, and the destructor closes what is still open but has
// no way to report an error, so a caller who needs to know that the data arrived must call Close.
class PosixFile : public File {
 public:
  PosixFile(std::string name, int fd) : File(std::move(name)), fd_(fd) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  // Keeps reading until the buffer is full or the file ends, since one read may give fewer bytes
  // than asked. A total below the buffer size therefore means end of file, not an error.
  Result<std::size_t> Read(std::span<std::byte> buffer) override {
    std::size_t total = 0;
    while (total < buffer.size()) {
      const ssize_t got = ::read(fd_, buffer.data() + total, buffer.size() - total);
      if (got < 0) {
        if (errno == EINTR) continue;
        return MakeDosError(DosErrorOfErrno(errno, HostOperation::kRead), "reading", name());
      }
      if (got == 0) break;
      total += static_cast<std::size_t>(got);
    }
    return total;
  }

  Status Write(std::span<const std::byte> bytes) override {
    std::size_t total = 0;
    while (total < bytes.size()) {
      // write may take only part of the bytes; the loop goes on from where it stopped.
      const ssize_t put = ::write(fd_, bytes.data() + total, bytes.size() - total);
      if (put < 0) {
        if (errno == EINTR) continue;
        return MakeDosError(DosErrorOfErrno(errno, HostOperation::kWrite), "writing", name());
      }
      total += static_cast<std::size_t>(put);
    }
    return Status::Ok();
  }

  Status Seek(std::uint64_t offset) override {
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
      return MakeDosError(kReadBeyondEnd, "seeking in", name());
    }
    return Status::Ok();
  }

  Result<std::uint64_t> Size() override {
    struct stat info;
    if (::fstat(fd_, &info) != 0) return MakeDosError(kReadBeyondEnd, "reading", name());
    return static_cast<std::uint64_t>(info.st_size);
  }

  Result<PackedDateTime> TimeStamp() override {
    struct stat info;
    if (::fstat(fd_, &info) != 0) return MakeDosError(kReadBeyondEnd, "reading the time of", name());
    std::tm local{};
    const std::time_t seconds = info.st_mtime;
    if (::localtime_r(&seconds, &local) == nullptr) {
      return MakeDosError(kReadBeyondEnd, "reading the time of", name());
    }
    return PackDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec);
  }

  Status Close() override {
    if (fd_ < 0) return MakeDosError(kFileNotOpen, "closing", name());
    const int fd = fd_;
    // Cleared before the close, so that the destructor does not close the same number again; by
    // then it could belong to another file. A second Close finds -1 and gives kFileNotOpen.
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) {
      return MakeDosError(DosErrorOfErrno(errno, HostOperation::kClose), "closing", name());
    }
    return Status::Ok();
  }

 private:
  int fd_;
};

}  // namespace

// Errors with a clear DOS counterpart are mapped alike for every operation. The rest depend on
// what was being done: EIO becomes kReadBeyondEnd on a read, but kDiskWriteError on an open, write
// or close.
int DosErrorOfErrno(int error_number, HostOperation operation) {
  switch (error_number) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EBADF: return kAccessDenied;
    case ENOMEM: return kHeapAllocationFailed;
    default: break;
  }
  switch (operation) {
    case HostOperation::kOpen:
      return error_number == ENOSPC || error_number == EDQUOT || error_number == EIO ? kDiskWriteError
                                                                                    : kAccessDenied;
    case HostOperation::kRead: return kReadBeyondEnd;
    case HostOperation::kWrite:
    case HostOperation::kClose: return kDiskWriteError;
  }
  return kAccessDenied;
}

// Walks the path from its starting directory and gives the host path of the last component. Each
// component may be spelt differently on the host, so the entry found, not the name asked for, goes
// into the result. A missing last component is an error only for kOpen; kCreate and kSearch get a
// result with `exists` false.
Result<ResolvedPath> ResolveDosPath(std::string_view dos_path, const DriveTable& drives,
                                    PathUse use, DirectoryCache* directories) {
  const std::string named(dos_path);
  const ParsedDosPath parsed = ParseDosPath(dos_path);
  std::string directory;  // host directory resolved so far; empty = current directory
  if (parsed.drive) {
    const char letter = *parsed.drive;
    const auto mapped = drives ? drives(letter) : std::nullopt;
    if (!mapped) {
      return MakeDosError(kPathNotFound, "opening", named,
                          std::string("drive ") + letter + ": is not mapped; set " + DriveVariable(letter) +
                              " to a host directory");
    }
    directory = *mapped;
    // Empty already means the current directory here, so an empty mapping is turned into the root.
    // With a drive given, from_root is not looked at: the mapped directory is the start either
    // way.
    if (directory.empty()) directory = "/";
  } else if (parsed.from_root) {
    directory = "/";
  }

  const std::vector<std::string>& components = parsed.components;
  const auto operation = use == PathUse::kCreate ? "creating" : use == PathUse::kSearch ? "searching" : "opening";
  if (components.empty()) return MakeDosError(kPathNotFound, operation, named);
  // A path that ends in a separator names no file: a search finds nothing.
  if (parsed.ends_in_separator) {
    if (use == PathUse::kSearch) return ResolvedPath{};
    return MakeDosError(use == PathUse::kOpen ? kFileNotFound : kPathNotFound, operation, named);
  }

  // All components but the last must be existing directories: for DATA\LOGS\A.TXT the loop settles
  // DATA and LOGS and leaves A.TXT to the lookup below.
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    const auto entry = FindEntry(directory, components[i], false, directories);
    if (!entry) return MakeDosError(kPathNotFound, operation, named);
    directory = JoinHost(directory, *entry);
    if (!IsDirectory(directory)) return MakeDosError(kPathNotFound, operation, named);
  }
  // Needed for a path of one component, where the loop does not run and the starting directory,
  // perhaps a mapped drive, is still unchecked.
  if (!IsDirectory(directory)) return MakeDosError(kPathNotFound, operation, named);

  ResolvedPath resolved;
  resolved.directory = directory;
  // Only the last component is looked up as a search, so wildcards have no effect in directory
  // names.
  const auto entry = FindEntry(directory, components.back(), use == PathUse::kSearch, directories);
  resolved.exists = entry.has_value();
  // With no entry found the name is kept as given, and Create makes the file under that spelling.
  resolved.entry_name = entry ? *entry : std::string(components.back());
  resolved.host_path = JoinHost(directory.empty() ? "" : directory, resolved.entry_name);
  if (!resolved.exists && use == PathUse::kOpen) {
    return MakeDosError(kFileNotFound, operation, named);
  }
  return resolved;
}

PosixFileSystem::PosixFileSystem(DriveTable drives)
    : drives_(std::move(drives)), directories_(std::make_unique<DirectoryCache>(ReadHostDirectory)) {}

Result<std::unique_ptr<File>> PosixFileSystem::Open(std::string_view dos_path, Access access) {
  QX_ASSIGN_OR_RETURN(ResolvedPath resolved, ResolveDosPath(dos_path, drives_, PathUse::kOpen, directories_.get()));
  // POSIX lets a directory be opened for reading, so it has to be refused here.
  if (IsDirectory(resolved.host_path)) {
    return MakeDosError(kAccessDenied, "opening", std::string(dos_path), "it is a directory");
  }
  const int flags = access == Access::kRead ? O_RDONLY : access == Access::kWrite ? O_WRONLY : O_RDWR;
  const int fd = ::open(resolved.host_path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return MakeDosError(DosErrorOfErrno(errno, HostOperation::kOpen), "opening", std::string(dos_path));
  return std::unique_ptr<File>(new PosixFile(std::string(dos_path), fd));
}

Result<std::unique_ptr<File>> PosixFileSystem::Create(std::string_view dos_path) {
  QX_ASSIGN_OR_RETURN(ResolvedPath resolved, ResolveDosPath(dos_path, drives_, PathUse::kCreate, directories_.get()));
  if (resolved.exists && IsDirectory(resolved.host_path)) {
    return MakeDosError(kAccessDenied, "creating", std::string(dos_path), "it is a directory");
  }
  // An existing file is emptied under the name it already has and keeps its permissions; 0644,
  // less the umask, applies only to a new one.
  const int fd = ::open(resolved.host_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return MakeDosError(DosErrorOfErrno(errno, HostOperation::kOpen), "creating", std::string(dos_path));
  return Created(resolved, std::unique_ptr<File>(new PosixFile(std::string(dos_path), fd)));
}

// Passes the file through and tells the cache about a name that is new in its directory. A
// replaced file was there before, and a failed creation adds nothing, so neither is reported.
Result<std::unique_ptr<File>> PosixFileSystem::Created(const ResolvedPath& resolved,
                                                       Result<std::unique_ptr<File>> file) {
  if (file.ok() && !resolved.exists) {
    if (const auto key = DirectoryKey(resolved.directory.empty() ? "." : resolved.directory)) {
      directories_->Added(*key, resolved.entry_name);
    }
  }
  return file;
}

// Finding nothing is a success with an empty optional; an error means that the search itself
// failed.
Result<std::optional<std::string>> PosixFileSystem::Search(std::string_view dos_path) {
  auto resolved = ResolveDosPath(dos_path, drives_, PathUse::kSearch, directories_.get());
  // A directory missing on the way finds nothing, as a DOS search does.
  if (!resolved.ok()) {
    if (resolved.error().code == kPathNotFound) return std::optional<std::string>();
    return resolved.error();
  }
  if (!resolved.value().exists) return std::optional<std::string>();
  return std::optional<std::string>(resolved.value().entry_name);
}

// Gives the host path for showing to the user, absolute where the current directory is known. It
// resolves as a search, so the file itself need not exist.
Result<std::string> PosixFileSystem::HostPathOf(std::string_view dos_path) {
  auto resolved = ResolveDosPath(dos_path, drives_, PathUse::kSearch, directories_.get());
  std::string current;
  // Given a null buffer, getcwd allocates the string itself, so it is released with free.
  if (char* here = ::getcwd(nullptr, 0)) {
    current = here;
    std::free(here);
  }
  if (!resolved.ok()) {
    DosError error = resolved.error();
    // An unmapped drive is also kPathNotFound but already carries its own explanation, which must
    // not be overwritten.
    if (error.code == kPathNotFound && error.detail.empty()) {
      const ParsedDosPath parsed = ParseDosPath(dos_path);
      const bool relative = !parsed.drive && !parsed.from_root;
      error.detail = "a directory on the way does not exist";
      if (relative && !current.empty()) error.detail += " (relative paths start at " + current + ")";
    }
    return error;
  }
  std::string host = resolved.value().host_path;
  if (host.empty() || host.front() == '/') return host;
  return current.empty() ? host : JoinHost(current, host);
}

Status PosixFileSystem::Delete(std::string_view dos_path) {
  QX_ASSIGN_OR_RETURN(ResolvedPath resolved, ResolveDosPath(dos_path, drives_, PathUse::kOpen, directories_.get()));
  if (::unlink(resolved.host_path.c_str()) != 0) {
    return MakeDosError(DosErrorOfErrno(errno, HostOperation::kOpen), "deleting", std::string(dos_path));
  }
  // Only after unlink has succeeded, so the cache does not lose a file that is still there.
  if (const auto key = DirectoryKey(resolved.directory.empty() ? "." : resolved.directory)) {
    directories_->Removed(*key, resolved.entry_name);
  }
  return Status::Ok();
}

}  // namespace quorix
