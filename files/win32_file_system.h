// The DOS file services on Windows. DOS paths are Windows paths already:
// drive letters, "\" (or "/") and letter case are left to the system, which
// ignores case as DOS does. A drive letter whose QUORIX_DRIVE_<LETTER> is set
// is mapped to that directory, as on POSIX; other drives are the real ones.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "files/file_system.h"
#include "files/native_file_system.h"

namespace quorix {

// DOS error number of a Win32 error of an open, create, search or delete.
// Win32 keeps the DOS numbers for the errors DOS knows (2, 3, 4, 5); the rest
// fall into the nearest of those, as the POSIX side maps errno values.
int DosErrorOfWin32Error(std::uint32_t win32_error);

// The Windows path that a DOS path stands for, as UTF-16: the drive mapped
// through the table when it has an entry, the rest as written. Code page 437
// bytes become their Unicode characters; a mapped directory is taken in the
// system's ANSI code page, as the environment holds it.
std::wstring WindowsPathOf(std::string_view dos_path, const DriveTable& drives);

class Win32FileSystem : public FileSystem {
 public:
  explicit Win32FileSystem(DriveTable drives = EnvironmentDriveTable());
  ~Win32FileSystem() override;

  Result<std::unique_ptr<File>> Open(std::string_view dos_path, Access access) override;
  Result<std::unique_ptr<File>> Create(std::string_view dos_path) override;
  Result<std::unique_ptr<File>> CreateWhole(std::string_view dos_path) override;
  Result<std::unique_ptr<FileLock>> LockFile(std::string_view dos_path) override;
  Result<std::optional<std::string>> Search(std::string_view dos_path) override;
  Status Delete(std::string_view dos_path) override;
  Status MakeDirectory(std::string_view dos_path) override;
  Result<std::string> HostPathOf(std::string_view dos_path) override;
  void StageReplacementsIn(StagedChanges* staged) override { staged_ = staged; }
  CommitSteps* commit_steps() override;
  std::string CommitNameOf(std::string_view dos_path) override;

 private:
  // A bulletin written in place, kept in memory for the commit.
  Result<std::unique_ptr<File>> CreateInPlaceAtCommit(std::string_view dos_path);

  DriveTable drives_;
  StagedChanges* staged_ = nullptr;
  std::unique_ptr<CommitSteps> commit_steps_;
};

}  // namespace quorix
