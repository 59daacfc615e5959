// The run's view of its files while its changes are kept aside: bulletins
// are staged by the file system below (StageReplacementsIn), and what the
// run writes to record files (the node records in the settings file) is kept
// in StagedChanges and read back from there, so the run sees its own writes
// while the files on the disk stay as they were until the commit.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "files/file_system.h"
#include "files/staged_changes.h"

namespace quorix {

class StagingFileSystem final : public FileSystem {
 public:
  // `inner` must have commit_steps().
  StagingFileSystem(FileSystem& inner, StagedChanges& staged);
  ~StagingFileSystem() override;
  StagingFileSystem(const StagingFileSystem&) = delete;
  StagingFileSystem& operator=(const StagingFileSystem&) = delete;

  Result<std::unique_ptr<File>> Open(std::string_view dos_path, Access access) override;
  Result<std::unique_ptr<File>> Create(std::string_view dos_path) override { return inner_.Create(dos_path); }
  Result<std::unique_ptr<File>> CreateWhole(std::string_view dos_path) override {
    return inner_.CreateWhole(dos_path);
  }
  Result<std::unique_ptr<FileLock>> LockFile(std::string_view dos_path) override {
    return inner_.LockFile(dos_path);
  }
  Result<std::optional<std::string>> Search(std::string_view dos_path) override { return inner_.Search(dos_path); }
  Status Delete(std::string_view dos_path) override { return inner_.Delete(dos_path); }
  Status MakeDirectory(std::string_view dos_path) override { return inner_.MakeDirectory(dos_path); }
  Result<std::string> HostPathOf(std::string_view dos_path) override { return inner_.HostPathOf(dos_path); }
  void HoldEffectsIn(HeldEffects* effects) override { inner_.HoldEffectsIn(effects); }
  CommitSteps* commit_steps() override { return inner_.commit_steps(); }
  std::string CommitNameOf(std::string_view dos_path) override { return inner_.CommitNameOf(dos_path); }

 private:
  FileSystem& inner_;
  StagedChanges& staged_;
};

}  // namespace quorix
