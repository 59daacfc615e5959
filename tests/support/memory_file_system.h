// A FileSystem held in memory for tests: DOS paths under the same rules as the
// platform's (files/dos_path.h), directories, attributes and file stamps, and
// failures planted on a chosen call: the Nth open, read, write, close or
// create on a given path gives a chosen DOS error. A file made by CreateWhole
// appears at its path only when closed; locks conflict with other locks taken
// on the same file system.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_system.h"

namespace quorix::testing {

enum class FileCall { kOpen, kRead, kWrite, kClose, kCreate };

// The steps of a run's commit (files/staged_changes.h), for planted failures.
enum class CommitStep { kReadWhole, kWriteDurably, kWriteRecords, kRename, kSyncFolder, kRemove };

namespace attribute {
inline constexpr std::uint8_t kReadOnly = 0x01;
inline constexpr std::uint8_t kHidden = 0x02;
inline constexpr std::uint8_t kSystem = 0x04;
inline constexpr std::uint8_t kArchive = 0x20;
}  // namespace attribute

class MemoryFileSystem : public FileSystem {
 public:
  MemoryFileSystem();
  ~MemoryFileSystem() override;

  // Adds a file (and the directories on its way), replacing one of that name.
  void AddFile(std::string_view dos_path, std::string_view bytes, PackedDateTime stamp = 0,
               std::uint8_t attributes = attribute::kArchive);
  void AddDirectory(std::string_view dos_path);

  // The bytes of a file, or nothing when there is none (or it is a directory).
  std::optional<std::string> Contents(std::string_view dos_path) const;

  // Every file created or written to since the start (or the last call of
  // ForgetWrites), by its full path with "\" separators as stored.
  std::map<std::string, std::string> WrittenFiles() const;
  void ForgetWrites();

  // The `nth` (from 1) call of that kind on the path fails with `dos_error`;
  // the path is compared as DOS compares it. A failed read, write or create
  // changes nothing.
  void FailCall(FileCall call, std::string_view dos_path, int nth, int dos_error);

  // The `nth` (from 1) commit step of that kind fails with `dos_error`; with
  // `and_every_step_after`, every step of any kind after it fails too, as if
  // the run had been killed there (nothing more reaches the files).
  void FailCommitStep(CommitStep step, int nth, int dos_error, bool and_every_step_after = false);
  // The `nth` commit step of any kind, and every one after it, fail: the run
  // is cut off there, as if killed.
  void CutOffCommitAt(int nth_step);
  // Commit steps work again, as for the next run after a killed one.
  void ClearCommitFailures();
  // The commit steps taken so far, of every kind.
  int commit_steps_taken() const { return commit_steps_taken_; }
  // The temporary files of bulletins waiting for a commit (or left by a run
  // that did not commit), by target.
  std::vector<std::string> TemporaryFiles() const;
  // Whether runs keep their changes aside (on by default); off, a run writes
  // as it goes.
  void set_staging(bool on) { staging_ = on; }

  Result<std::unique_ptr<File>> Open(std::string_view dos_path, Access access) override;
  Result<std::unique_ptr<File>> Create(std::string_view dos_path) override;
  Result<std::unique_ptr<File>> CreateWhole(std::string_view dos_path) override;
  Result<std::unique_ptr<FileLock>> LockFile(std::string_view dos_path) override;
  Result<std::optional<std::string>> Search(std::string_view dos_path) override;
  Status Delete(std::string_view dos_path) override;
  Status MakeDirectory(std::string_view dos_path) override;
  void StageReplacementsIn(StagedChanges* staged) override { staged_ = staged; }
  CommitSteps* commit_steps() override;

  struct Entry;
  class Commit;

  // The failure planted for the call, if this one is due (counts the call).
  // Safe to call from several threads, as files open at the same time are read.
  std::optional<int> DueFailure(FileCall call, const std::string& key);

 private:
  struct PlantedFailure {
    FileCall call;
    std::string key;
    int nth;
    int dos_error;
    int seen = 0;
  };

  std::shared_ptr<Entry> root_;
  std::mutex failures_mutex_;
  std::vector<PlantedFailure> failures_;
  std::set<std::string> held_locks_;  // keys of the files locked now
  StagedChanges* staged_ = nullptr;
  bool staging_ = true;
  std::unique_ptr<Commit> commit_;
  int commit_steps_taken_ = 0;
  friend class Commit;
};

}  // namespace quorix::testing
