// The file services of the system the program runs on. The build picks the
// platform's side: on POSIX, DOS paths are mapped onto the host's directories
// (files/posix_file_system.cc); on Windows they are the system's own paths
// (files/win32_file_system.cc). Both map a drive letter through
// QUORIX_DRIVE_<LETTER> when that variable is set.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "files/file_system.h"

namespace quorix {

// Gives the host directory of a drive letter ('A' to 'Z'), or nothing.
using DriveTable = std::function<std::optional<std::string>(char letter)>;

// The platform's drive table: QUORIX_DRIVE_C=/srv/bbs maps C: to /srv/bbs.
DriveTable EnvironmentDriveTable();

// The platform's file services over a drive table; defined by the platform's side.
std::unique_ptr<FileSystem> MakePlatformFileSystem(DriveTable drives);

// Makes an interrupt, termination or hang-up first remove the temporary files
// of bulletins still being written (CreateWhole), then end the program as the
// handler in place before would. Signals that are ignored stay ignored. Call
// it after the console has set its own handlers. Nothing on Windows, where
// CreateWhole writes in place.
void RemoveUnfinishedFilesOnSignals();

// The platform's file services as a plain object, for the program's main and tests.
class NativeFileSystem final : public FileSystem {
 public:
  explicit NativeFileSystem(DriveTable drives = EnvironmentDriveTable())
      : platform_(MakePlatformFileSystem(std::move(drives))) {}

  Result<std::unique_ptr<File>> Open(std::string_view dos_path, Access access) override {
    return platform_->Open(dos_path, access);
  }
  Result<std::unique_ptr<File>> Create(std::string_view dos_path) override {
    return platform_->Create(dos_path);
  }
  Result<std::unique_ptr<File>> CreateWhole(std::string_view dos_path) override {
    return platform_->CreateWhole(dos_path);
  }
  Result<std::unique_ptr<FileLock>> LockFile(std::string_view dos_path) override {
    return platform_->LockFile(dos_path);
  }
  Result<std::optional<std::string>> Search(std::string_view dos_path) override {
    return platform_->Search(dos_path);
  }
  Status Delete(std::string_view dos_path) override { return platform_->Delete(dos_path); }
  Status MakeDirectory(std::string_view dos_path) override { return platform_->MakeDirectory(dos_path); }
  Result<std::string> HostPathOf(std::string_view dos_path) override { return platform_->HostPathOf(dos_path); }
  void HoldEffectsIn(HeldEffects* effects) override { platform_->HoldEffectsIn(effects); }
  void StageReplacementsIn(StagedChanges* staged) override { platform_->StageReplacementsIn(staged); }
  CommitSteps* commit_steps() override { return platform_->commit_steps(); }
  std::string CommitNameOf(std::string_view dos_path) override { return platform_->CommitNameOf(dos_path); }

 private:
  std::unique_ptr<FileSystem> platform_;
};

}  // namespace quorix
