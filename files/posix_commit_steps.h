// The steps of a run's commit on a POSIX host (files/staged_changes.h).
#pragma once

#include <memory>
#include <string>

#include "files/staged_changes.h"

namespace quorix {

class ReplacedFileReleaser;

class PosixCommitSteps final : public CommitSteps {
 public:
  // `releaser` lets go of large bulletins the renames replace; may be none.
  explicit PosixCommitSteps(std::shared_ptr<ReplacedFileReleaser> releaser) : releaser_(std::move(releaser)) {}

  Result<std::optional<std::string>> ReadWhole(const std::string& path) override;
  Status WriteDurably(const std::string& path, std::string_view bytes) override;
  Status WriteRecords(const std::string& path, std::span<const RecordBytes> records) override;
  Status Rename(const std::string& from, const std::string& to) override;
  Status SyncFolderOf(const std::string& path) override;
  Status Remove(const std::string& path) override;
  Result<std::vector<std::string>> TemporaryFilesBeside(const std::string& path) override;
  void KeepTemporaryFiles() override;

 private:
  std::shared_ptr<ReplacedFileReleaser> releaser_;
};

}  // namespace quorix
