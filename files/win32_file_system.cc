#include "files/win32_file_system.h"

#include "files/replacement.h"
#include "files/staged_changes.h"
#include "files/win32_commit_steps.h"
#include "files/written_at_commit.h"

#include <windows.h>

#include <array>
#include <vector>

#include "text/cp437.h"
#include "files/dos_path.h"

namespace quorix {

namespace {

// Code page 437 text as UTF-16. Control bytes stay control characters: in a
// path they are no glyphs, and Windows refuses them as it should.
std::wstring WideOfCp437(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    wide.push_back(byte < 0x80 ? static_cast<wchar_t>(byte) : static_cast<wchar_t>(Cp437ToUnicode(byte)));
  }
  return wide;
}

std::wstring WideOfAnsi(const std::string& text) {
  if (text.empty()) return {};
  const int length = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

// A stored name as code page 437; a character that code page lacks becomes "?".
std::string Cp437OfWide(std::wstring_view wide) {
  static const std::array<char32_t, 256> kUnicode = [] {
    std::array<char32_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte) table[byte] = Cp437ToUnicode(static_cast<std::uint8_t>(byte));
    return table;
  }();
  std::string text;
  text.reserve(wide.size());
  for (const wchar_t c : wide) {
    if (c < 0x80) {
      text.push_back(static_cast<char>(c));
      continue;
    }
    char byte = '?';
    for (int candidate = 0x80; candidate < 256; ++candidate) {
      if (kUnicode[candidate] == static_cast<char32_t>(c)) {
        byte = static_cast<char>(candidate);
        break;
      }
    }
    text.push_back(byte);
  }
  return text;
}

// The path's last component, as written.
std::string_view LastComponent(std::string_view dos_path) {
  const std::size_t cut = dos_path.find_last_of("\\/:");
  return cut == std::string_view::npos ? dos_path : dos_path.substr(cut + 1);
}

enum class PathUse { kOpen, kCreate, kSearch };

const char* OperationOf(PathUse use) {
  return use == PathUse::kCreate ? "creating" : use == PathUse::kSearch ? "searching" : "opening";
}

// The checks that DOS makes of a path before it asks the disk, the same on
// every platform: a path must name something, and a path ending in a
// separator names no file. Gives the error, or nothing when the path may be used.
std::optional<DosError> CheckPathShape(std::string_view dos_path, PathUse use) {
  const ParsedDosPath parsed = ParseDosPath(dos_path);
  if (parsed.components.empty()) return MakeDosError(kPathNotFound, OperationOf(use), std::string(dos_path));
  if (parsed.ends_in_separator) {
    return MakeDosError(use == PathUse::kOpen ? kFileNotFound : kPathNotFound, OperationOf(use),
                        std::string(dos_path));
  }
  return std::nullopt;
}

// Windows refuses "*" and "?" in a name, where DOS takes them as plain
// characters that name no file: opening such a name is "file not found".
int DosErrorOfName(DWORD error, std::string_view dos_path) {
  if (error == ERROR_INVALID_NAME && HasDosWildcards(LastComponent(dos_path))) return kFileNotFound;
  return DosErrorOfWin32Error(error);
}

DosError Win32Error(int code, const char* operation, std::string_view dos_path) {
  return MakeDosError(code, operation, std::string(dos_path));
}

// The DOS error of a failed read or write: errors of the rights are the same
// as for an open; anything else is the transfer's own error (100 or 101).
int DosErrorOfTransfer(DWORD error, int code_if_io) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_HANDLE:
    case ERROR_LOCK_VIOLATION: return kAccessDenied;  // a node holds a lock on the bytes
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return kHeapAllocationFailed;
    default: return code_if_io;
  }
}

bool IsDirectory(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

class Win32File : public File {
 public:
  Win32File(std::string name, HANDLE handle) : File(std::move(name)), handle_(handle) {}
  ~Win32File() override {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }

  Result<std::size_t> Read(std::span<std::byte> buffer) override {
    std::size_t total = 0;
    while (total < buffer.size()) {
      const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size() - total, 1u << 30));
      DWORD got = 0;
      if (!::ReadFile(handle_, buffer.data() + total, wanted, &got, nullptr)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_HANDLE_EOF) break;
        return MakeDosError(DosErrorOfTransfer(error, kReadBeyondEnd), "reading", name());
      }
      if (got == 0) break;
      total += got;
    }
    return total;
  }

  Status Write(std::span<const std::byte> bytes) override {
    std::size_t total = 0;
    while (total < bytes.size()) {
      const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - total, 1u << 30));
      DWORD put = 0;
      if (!::WriteFile(handle_, bytes.data() + total, wanted, &put, nullptr)) {
        return MakeDosError(DosErrorOfTransfer(::GetLastError(), kDiskWriteError), "writing", name());
      }
      // A write that takes fewer bytes than it was given has run out of disk.
      if (put == 0) return MakeDosError(kDiskWriteError, "writing", name());
      total += put;
    }
    return Status::Ok();
  }

  Status Seek(std::uint64_t offset) override {
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(offset);
    if (!::SetFilePointerEx(handle_, position, nullptr, FILE_BEGIN)) {
      return MakeDosError(kReadBeyondEnd, "seeking in", name());
    }
    return Status::Ok();
  }

  Result<std::uint64_t> Size() override {
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(handle_, &size)) return MakeDosError(kReadBeyondEnd, "reading", name());
    return static_cast<std::uint64_t>(size.QuadPart);
  }

  Result<PackedDateTime> TimeStamp() override {
    FILETIME written;
    SYSTEMTIME universal, local;
    // The time zone rules of the stamp's own date apply (summer time), as localtime does.
    if (!::GetFileTime(handle_, nullptr, nullptr, &written) || !::FileTimeToSystemTime(&written, &universal) ||
        !::SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) {
      return MakeDosError(kReadBeyondEnd, "reading the time of", name());
    }
    return PackDateTime(local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond);
  }

  Status Close() override {
    if (handle_ == INVALID_HANDLE_VALUE) return MakeDosError(kFileNotOpen, "closing", name());
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (!::CloseHandle(handle)) return MakeDosError(kDiskWriteError, "closing", name());
    return Status::Ok();
  }

 protected:
  HANDLE handle() const { return handle_; }

 private:
  HANDLE handle_;
};

// A bulletin written aside under a name of its own; Close moves it over the
// bulletin's path, so callers never see half of it. Destroyed unclosed, or
// when Close fails, it is removed and the old bulletin stays.
class Win32WholeFile : public Win32File {
 public:
  // With `staged`, Close flushes the file and leaves it under its own name
  // for the run's commit.
  Win32WholeFile(std::string name, HANDLE handle, std::wstring aside, std::wstring target, StagedChanges* staged)
      : Win32File(std::move(name), handle), aside_(std::move(aside)), target_(std::move(target)), staged_(staged) {}
  ~Win32WholeFile() override {
    if (!placed_) {
      (void)Win32File::Close();
      ::DeleteFileW(aside_.c_str());
    }
  }

  // The steps every replacement takes (files/replacement.h), on this file's
  // handle. A rename written through lasts once it returns: no folder sync.
  Status Close() override {
    if (handle() == INVALID_HANDLE_VALUE) return MakeDosError(kFileNotOpen, "closing", name());
    if (staged_ != nullptr) return Stage();
    const std::optional<ReplacementFailure> failed = Replace(*this, nullptr);
    if (!failed) {
      placed_ = true;
      return Status::Ok();
    }
    const DWORD error = static_cast<DWORD>(failed->error_number);
    switch (failed->step) {
      case ReplacementStep::kFlush: return MakeDosError(DosErrorOfTransfer(error, kDiskWriteError), "writing", name());
      case ReplacementStep::kClose: return MakeDosError(kDiskWriteError, "closing", name());
      case ReplacementStep::kRename: break;
    }
    return MakeDosError(DosErrorOfWin32Error(error), "replacing", name());
  }

  int FlushBytes() { return ::FlushFileBuffers(handle()) ? 0 : static_cast<int>(::GetLastError()); }
  int CloseFile() { return Win32File::Close().ok() ? 0 : static_cast<int>(ERROR_WRITE_FAULT); }
  int RenameOverTarget() const {
    return ::MoveFileExW(aside_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : static_cast<int>(::GetLastError());
  }
  void Abandon() {
    (void)Win32File::Close();
    RemoveTemporary();
  }
  void RemoveTemporary() const { (void)::DeleteFileW(aside_.c_str()); }
  std::string Folder() const { return {}; }

 private:
  Status Stage() {
    if (const int error = FlushBytes(); error != 0) {
      Abandon();
      return MakeDosError(DosErrorOfTransfer(static_cast<DWORD>(error), kDiskWriteError), "writing", name());
    }
    if (CloseFile() != 0) {
      RemoveTemporary();
      return MakeDosError(kDiskWriteError, "closing", name());
    }
    staged_->AddReplacement(Utf8OfWide(aside_), Utf8OfWide(target_));
    placed_ = true;
    return Status::Ok();
  }

  std::wstring aside_;
  std::wstring target_;
  StagedChanges* staged_;
  bool placed_ = false;
};

// Holds the run's lock until destroyed.
class Win32FileLock : public FileLock {
 public:
  explicit Win32FileLock(HANDLE handle) : handle_(handle) {}
  ~Win32FileLock() override { ::CloseHandle(handle_); }
  Win32FileLock(const Win32FileLock&) = delete;
  Win32FileLock& operator=(const Win32FileLock&) = delete;

 private:
  HANDLE handle_;
};

}  // namespace

int DosErrorOfWin32Error(std::uint32_t win32_error) {
  switch (win32_error) {
    case ERROR_FILE_NOT_FOUND: return kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_NOT_READY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY: return kPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES: return kTooManyOpenFiles;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_WRITE_FAULT:
    case ERROR_CRC: return kDiskWriteError;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return kHeapAllocationFailed;
    default: return kAccessDenied;  // access, sharing and lock violations, write protection, ...
  }
}

std::wstring WindowsPathOf(std::string_view dos_path, const DriveTable& drives) {
  const ParsedDosPath parsed = ParseDosPath(dos_path);
  if (parsed.drive && drives) {
    if (const auto mapped = drives(*parsed.drive); mapped && !mapped->empty()) {
      std::wstring path = WideOfAnsi(*mapped);
      std::string_view rest = dos_path.substr(2);
      while (!rest.empty() && IsDosSeparator(rest.front())) rest.remove_prefix(1);
      if (path.back() != L'\\' && path.back() != L'/') path.push_back(L'\\');
      return path + WideOfCp437(rest);
    }
  }
  return WideOfCp437(dos_path);
}

Win32FileSystem::Win32FileSystem(DriveTable drives)
    : drives_(std::move(drives)), commit_steps_(std::make_unique<Win32CommitSteps>()) {}

Win32FileSystem::~Win32FileSystem() = default;

CommitSteps* Win32FileSystem::commit_steps() { return commit_steps_.get(); }

std::string Win32FileSystem::CommitNameOf(std::string_view dos_path) {
  const std::wstring path = WindowsPathOf(dos_path, drives_);
  std::wstring absolute(32768, L'\0');
  const DWORD length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(absolute.size()), absolute.data(), nullptr);
  if (length == 0 || length >= absolute.size()) return Utf8OfWide(path);
  absolute.resize(length);
  return Utf8OfWide(absolute);
}

Result<std::unique_ptr<File>> Win32FileSystem::CreateInPlaceAtCommit(std::string_view dos_path) {
  StagedChanges* staged = staged_;
  const std::string named(dos_path);
  return MakeFileWrittenAtCommit(named, [this, staged, named](std::string bytes) {
    auto kept = std::make_shared<std::string>(std::move(bytes));
    staged->AddWriteInPlace(
        CommitNameOf(named),
        [this, named, kept]() -> Status {
          QX_ASSIGN_OR_RETURN(std::unique_ptr<File> file, Create(named));
          QX_TRY(file->Write(std::as_bytes(std::span(kept->data(), kept->size()))));
          return file->Close();
        },
        [] {});
    return Status::Ok();
  });
}

Result<std::unique_ptr<File>> Win32FileSystem::Open(std::string_view dos_path, Access access) {
  if (auto error = CheckPathShape(dos_path, PathUse::kOpen)) return *error;
  const std::wstring path = WindowsPathOf(dos_path, drives_);
  const DWORD desired = access == Access::kRead    ? GENERIC_READ
                        : access == Access::kWrite ? GENERIC_WRITE
                                                   : GENERIC_READ | GENERIC_WRITE;
  // Deny-none sharing: the BBS nodes keep their files open while the program reads them.
  const HANDLE handle = ::CreateFileW(path.c_str(), desired, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (IsDirectory(path)) return MakeDosError(kAccessDenied, "opening", std::string(dos_path), "it is a directory");
    return Win32Error(DosErrorOfName(error, dos_path), "opening", dos_path);
  }
  return std::unique_ptr<File>(new Win32File(std::string(dos_path), handle));
}

Result<std::unique_ptr<File>> Win32FileSystem::Create(std::string_view dos_path) {
  if (auto error = CheckPathShape(dos_path, PathUse::kCreate)) return *error;
  const std::wstring path = WindowsPathOf(dos_path, drives_);
  if (IsDirectory(path)) return MakeDosError(kAccessDenied, "creating", std::string(dos_path), "it is a directory");
  // Readers may look at a bulletin while it is written; nobody else writes it.
  const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Win32Error(DosErrorOfWin32Error(::GetLastError()), "creating", dos_path);
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    // A file created over an old one is stamped now, as a new one is (the
    // clock reads the time from such a stamp).
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    ::SetFileTime(handle, nullptr, nullptr, &now);
  }
  return std::unique_ptr<File>(new Win32File(std::string(dos_path), handle));
}

Result<std::unique_ptr<File>> Win32FileSystem::CreateWhole(std::string_view dos_path) {
  if (auto error = CheckPathShape(dos_path, PathUse::kCreate)) return *error;
  const std::wstring path = WindowsPathOf(dos_path, drives_);
  if (IsDirectory(path)) return MakeDosError(kAccessDenied, "creating", std::string(dos_path), "it is a directory");
  // A link or anything but a plain file keeps being written in place, so a
  // sysop's links and devices go on working; so does a read-only bulletin,
  // which Create refuses as before.
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_READONLY)) != 0) {
    // A read-only one is refused now, as Create refuses it.
    if (staged_ != nullptr && (attributes & FILE_ATTRIBUTE_READONLY) == 0) return CreateInPlaceAtCommit(dos_path);
    return Create(dos_path);
  }
  const std::size_t slash = path.find_last_of(L"\\/:");
  const std::wstring folder = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
  static unsigned counter = 0;
  const std::wstring aside = folder + L".quorix-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                             std::to_wstring(++counter) + L".tmp";
  const HANDLE handle = ::CreateFileW(aside.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // A full disk keeps the old bulletin: writing it in place would destroy it.
    const DWORD error = ::GetLastError();
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) {
      return Win32Error(kDiskWriteError, "creating", dos_path);
    }
    // A folder that takes no new file: the bulletin is written in place.
    if (staged_ != nullptr) return CreateInPlaceAtCommit(dos_path);
    return Create(dos_path);
  }
  return std::unique_ptr<File>(new Win32WholeFile(std::string(dos_path), handle, aside, path, staged_));
}

Result<std::unique_ptr<FileLock>> Win32FileSystem::LockFile(std::string_view dos_path) {
  if (auto error = CheckPathShape(dos_path, PathUse::kOpen)) return *error;
  const std::wstring path = WindowsPathOf(dos_path, drives_);
  const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Win32Error(DosErrorOfName(::GetLastError(), dos_path), "opening", dos_path);
  auto lock = std::make_unique<Win32FileLock>(handle);
  // One byte far beyond the end of the file: another run's lock attempt fails
  // at once, while reads and writes of the records are not blocked.
  OVERLAPPED where{};
  where.Offset = 0xFFFFFFFEu;
  where.OffsetHigh = 0x7FFFFFFFu;
  if (!::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_SHARING_VIOLATION || error == ERROR_IO_PENDING) {
      return MakeDosError(kSharingViolation, std::string(kLockingOperation), std::string(dos_path));
    }
    // A file system without locks runs unlocked, as before there were locks.
    if (error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION) {
      return Win32Error(DosErrorOfWin32Error(error), "locking", dos_path);
    }
  }
  return std::unique_ptr<FileLock>(std::move(lock));
}

Result<std::optional<std::string>> Win32FileSystem::Search(std::string_view dos_path) {
  if (auto error = CheckPathShape(dos_path, PathUse::kSearch)) {
    // A path that names no file finds nothing.
    if (error->code == kFileNotFound || error->code == kPathNotFound) return std::optional<std::string>();
    return *error;
  }
  // The directory's entries are matched by the DOS rules, as on every
  // platform: the system's own search would also match the short 8.3
  // aliases of long names and read wildcards its own way.
  const std::wstring path = WindowsPathOf(dos_path, drives_);
  const std::size_t cut = path.find_last_of(L"\\/:");
  const std::wstring pattern = (cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1)) + L"*";
  WIN32_FIND_DATAW entry;
  const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    const int code = DosErrorOfWin32Error(::GetLastError());
    // A directory missing on the way finds nothing, as a DOS search does.
    if (code == kFileNotFound || code == kPathNotFound) return std::optional<std::string>();
    return Win32Error(code, "searching", dos_path);
  }
  std::vector<std::string> entries;
  do {
    entries.push_back(Cp437OfWide(entry.cFileName));
  } while (::FindNextFileW(search, &entry));
  ::FindClose(search);
  return PickDosSearchEntry(entries, LastComponent(dos_path));
}

Status Win32FileSystem::Delete(std::string_view dos_path) {
  if (auto error = CheckPathShape(dos_path, PathUse::kOpen)) return *error;
  const std::wstring path = WindowsPathOf(dos_path, drives_);
  if (!::DeleteFileW(path.c_str())) return Win32Error(DosErrorOfName(::GetLastError(), dos_path), "deleting", dos_path);
  return Status::Ok();
}

Status Win32FileSystem::MakeDirectory(std::string_view dos_path) {
  if (auto error = CheckPathShape(dos_path, PathUse::kCreate)) return *error;
  const std::wstring path = WindowsPathOf(dos_path, drives_);
  if (IsDirectory(path)) return Status::Ok();
  if (!::CreateDirectoryW(path.c_str(), nullptr)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS && IsDirectory(path)) return Status::Ok();
    return Win32Error(DosErrorOfWin32Error(error), "creating", dos_path);
  }
  return Status::Ok();
}

Result<std::string> Win32FileSystem::HostPathOf(std::string_view dos_path) {
  const std::wstring path = WindowsPathOf(dos_path, drives_);
  std::wstring absolute(32768, L'\0');
  const DWORD length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(absolute.size()), absolute.data(), nullptr);
  if (length == 0 || length >= absolute.size()) return MakeDosError(kPathNotFound, "searching", std::string(dos_path));
  absolute.resize(length);
  const std::size_t cut = absolute.find_last_of(L"\\/");
  std::wstring directory = absolute.substr(0, cut == std::wstring::npos ? 0 : cut);
  if (directory.size() == 2 && directory[1] == L':') directory += L'\\';  // the root of a drive
  if (!IsDirectory(directory)) {
    const ParsedDosPath parsed = ParseDosPath(dos_path);
    // The first folder on the way that is not there.
    std::wstring missing = directory;
    for (;;) {
      const std::size_t up = missing.find_last_of(L"\\/");
      if (up == std::wstring::npos) break;
      std::wstring parent = missing.substr(0, up);
      if (parent.size() == 2 && parent[1] == L':') parent += L'\\';
      if (parent.empty() || parent == missing || IsDirectory(parent)) break;
      missing = std::move(parent);
    }
    std::string detail = "the folder " + Cp437OfWide(missing) + " does not exist";
    if (!parsed.drive && !parsed.from_root) {
      std::wstring current(32768, L'\0');
      current.resize(::GetCurrentDirectoryW(static_cast<DWORD>(current.size()), current.data()));
      if (!current.empty()) detail += " (relative paths start at " + Cp437OfWide(current) + ")";
    }
    DosError error = MakeDosError(kPathNotFound, "searching", std::string(dos_path), detail);
    error.host_path = Cp437OfWide(absolute);
    return error;
  }
  // The directories and the last component with their letter case as stored.
  std::wstring stored(32768, L'\0');
  const DWORD stored_length = ::GetLongPathNameW(directory.c_str(), stored.data(), static_cast<DWORD>(stored.size()));
  if (stored_length > 0 && stored_length < stored.size()) directory.assign(stored.data(), stored_length);
  std::wstring name = absolute.substr(cut == std::wstring::npos ? 0 : cut + 1);
  WIN32_FIND_DATAW entry;
  const HANDLE found = ::FindFirstFileExW(absolute.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  if (found != INVALID_HANDLE_VALUE) {
    name = entry.cFileName;
    ::FindClose(found);
  }
  if (!directory.empty() && directory.back() != L'\\') directory += L'\\';
  return Cp437OfWide(directory + name);
}

}  // namespace quorix
