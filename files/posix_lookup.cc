/*
 * Turns a DOS path into a host path one component at a time. ResolveDosPath picks the starting
 * directory from the drive or the root, has FindEntry match each component against what the host
 * holds, and joins on the spelling found there. FindEntry tries single lstat calls before it turns
 * to a listing. An empty directory string stands for the current directory throughout, and is made
 * "." where a system call needs a name.
 */
#include "files/posix_lookup.h"

#include <cerrno>
#include <vector>

#include "files/dos_path.h"
#include "files/posix_calls.h"
#include "files/posix_file_system.h"

namespace quorix {

std::string JoinHost(const std::string& directory, std::string_view name) {
  // No slash is put before the name here, since that would turn a relative path into one from the
  // root.
  if (directory.empty()) return std::string(name);
  if (directory.back() == '/') return directory + std::string(name);
  return directory + "/" + std::string(name);
}

bool ReadHostDirectory(const std::string& directory, const std::function<void(std::string_view)>& add) {
  // The name given to `add` lives in the directory stream and may be overwritten by the next
  // readdir, so `add` has to copy what it keeps.
  DIR* dir = g_posix_calls.opendir(directory.c_str());
  if (dir == nullptr) return false;
  while (const dirent* entry = g_posix_calls.readdir(dir)) add(entry->d_name);
  g_posix_calls.closedir(dir);
  return true;
}

std::optional<std::string> DirectoryKey(const std::string& host_dir) {
  struct stat info;
  // stat follows links, so a link to a directory shares that directory's key. The colon keeps
  // device 1, inode 23 ("1:23") apart from device 12, inode 3 ("12:3").
  if (g_posix_calls.stat(host_dir.c_str(), &info) != 0) return std::nullopt;
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

namespace {

// The entry of `directory` that stands for `name` (PickDosEntry, or
// PickDosSearchEntry for a search). An exact match is found without reading
// the directory, and so is the name in capitals: of all the spellings of a
// name it is the first in byte order. Otherwise the listing comes from the
// cache, read once.
std::optional<std::string> FindEntry(const std::string& directory, std::string_view name, bool search,
                                     DirectoryCache* directories) {
  const std::string host_dir = directory.empty() ? "." : directory;
  struct stat info;
  // lstat does not follow links, so a link whose target is gone still counts as an entry.
  if (g_posix_calls.lstat(JoinHost(host_dir, name).c_str(), &info) == 0) return std::string(name);
  // A search pattern stands for many names, so its capitals are no shortcut and it goes on to the
  // listing.
  if (!(search && HasDosWildcards(name))) {
    std::string capitals(name);
    for (char& c : capitals) c = FoldDosCase(c);
    if (capitals != name && g_posix_calls.lstat(JoinHost(host_dir, capitals).c_str(), &info) == 0) return capitals;
  }
  if (directories != nullptr) {
    const std::optional<std::string> key = DirectoryKey(host_dir);
    // A directory that cannot be examined looks the same to the caller as one without a match.
    if (!key) return std::nullopt;
    return directories->Find(*key, host_dir, name, search);
  }
  std::vector<std::string> entries;
  if (!ReadHostDirectory(host_dir, [&](std::string_view entry) { entries.emplace_back(entry); })) return std::nullopt;
  return search ? PickDosSearchEntry(entries, name) : PickDosEntry(entries, name);
}

}  // namespace

bool IsDirectory(const std::string& host_path) {
  struct stat info;
  return g_posix_calls.stat(host_path.empty() ? "." : host_path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

namespace {

// A host path as an error line shows it: relative ones from the current directory.
std::string ShownHostPath(const std::string& host_path) {
  // An empty path is returned as it is, and so is a relative one when getcwd fails: the error line
  // then shows less, but is still made.
  if (host_path.empty() || host_path.front() == '/') return host_path;
  std::vector<char> buffer(4096);
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return host_path;
  return JoinHost(std::string(buffer.data()), host_path);
}

}  // namespace

DosError HostError(int code, std::string operation, std::string_view dos_path, const std::string& host_path,
                   std::string detail) {
  DosError error = MakeDosError(code, std::move(operation), std::string(dos_path), std::move(detail));
  error.host_path = ShownHostPath(host_path);
  return error;
}

int DosErrorOfErrno(int error_number, HostOperation operation) {
  // Errors that mean the same for any operation are settled first; the rest depend on what was
  // being done. EIO, for one, gives kDiskWriteError on an open or a write but kReadBeyondEnd on a
  // read.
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

Result<ResolvedPath> ResolveDosPath(std::string_view dos_path, const DriveTable& drives,
                                    PathUse use, DirectoryCache* directories) {
  const std::string named(dos_path);
  const ParsedDosPath parsed = ParseDosPath(dos_path);
  std::string directory;  // host directory resolved so far; empty = current directory
  if (parsed.drive) {
    const char letter = *parsed.drive;
    // With no drive table set, each drive letter counts as not mapped.
    const auto mapped = drives ? drives(letter) : std::nullopt;
    if (!mapped) {
      return MakeDosError(kPathNotFound, "opening", named,
                          std::string("drive ") + letter + ": is not mapped; set " + DriveVariable(letter) +
                              " to a host directory");
    }
    directory = *mapped;
    // Left empty, the mapping would be taken for the current directory.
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

  // The host path of an error: what was found so far, the rest as written.
  const auto missing = [&](const std::string& found, std::size_t rest) {
    // With components A, B and C where only A is found, `rest` is 1 and the path shown is A's host
    // path followed by /B/C.
    std::string host_path = found;
    for (std::size_t k = rest; k < components.size(); ++k) host_path = JoinHost(host_path, components[k]);
    return HostError(kPathNotFound, operation, dos_path, host_path);
  };
  // The last component is left for after the loop, as it alone may be a pattern or a name that
  // does not exist yet.
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    const auto entry = FindEntry(directory, components[i], false, directories);
    if (!entry) return missing(directory, i);
    directory = JoinHost(directory, *entry);
    // The entry is already part of `directory` here, so the rest starts one component later than
    // when no entry was found.
    if (!IsDirectory(directory)) return missing(directory, i + 1);
  }
  // Matters for a path of a single component: the loop has not run then, and the directory a drive
  // is mapped to has not been checked.
  if (!IsDirectory(directory)) return missing(directory, components.size() - 1);

  ResolvedPath resolved;
  resolved.directory = directory;
  const auto entry = FindEntry(directory, components.back(), use == PathUse::kSearch, directories);
  resolved.exists = entry.has_value();
  // Without a match the name stays as the caller spelt it, which gives a create its host path.
  resolved.entry_name = entry ? *entry : std::string(components.back());
  resolved.host_path = JoinHost(directory.empty() ? "" : directory, resolved.entry_name);
  // Only an open fails here; a create or a search gets the result with `exists` false.
  if (!resolved.exists && use == PathUse::kOpen) {
    return HostError(kFileNotFound, operation, dos_path, resolved.host_path);
  }
  return resolved;
}

}  // namespace quorix
