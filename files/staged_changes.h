// A run's changes kept aside until the run commits them all at once, so that
// a run that fails or is killed leaves every file as it was, and one that
// has committed leaves them as a complete run does.
//
// The bulletins are written to temporary files beside their targets and
// flushed; the node records are kept in memory. The commit writes a journal
// beside the settings file (what to rename where, the records' bytes),
// flushed and put in place whole, then applies it and removes it. A run that
// finds a journal, under the lock, first rolls it forward (it names every
// change, each of which may be done again) and the temporary files that no
// journal names are removed as stale.
//
// Files written in place (a link, a device, a file with several names, a
// folder that takes no new file) are written at the commit, after the
// journal has been applied, and are outside that guarantee.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/status.h"

namespace quorix {

// What a commit does to the host's files, a step at a time; the platform's
// file system gives its own. Paths are the file system's own names for its
// files (host paths), as it gave them in StagedChanges. Every step gives its
// failure as a DOS error naming the file.
class CommitSteps {
 public:
  virtual ~CommitSteps() = default;

  // The whole file, or nothing when there is none.
  virtual Result<std::optional<std::string>> ReadWhole(const std::string& path) = 0;
  // Puts `bytes` at `path` as a whole: written aside, flushed, renamed over
  // the path, its folder synced. Either the old file or the new one is there.
  virtual Status WriteDurably(const std::string& path, std::string_view bytes) = 0;
  struct RecordBytes {
    std::uint64_t offset;
    std::string_view bytes;
  };
  // Writes each record at its offset of the existing file, in order, and
  // flushes the file.
  virtual Status WriteRecords(const std::string& path, std::span<const RecordBytes> records) = 0;
  // Renames `from` over `to`. A missing `from` is error 2.
  virtual Status Rename(const std::string& from, const std::string& to) = 0;
  // Makes the renames in the folder of `path` last.
  virtual Status SyncFolderOf(const std::string& path) = 0;
  // Removes the file; one that is not there is no failure.
  virtual Status Remove(const std::string& path) = 0;
  // The temporary files of this program's making in the folder of `path`.
  virtual Result<std::vector<std::string>> TemporaryFilesBeside(const std::string& path) = 0;
  // From now on a signal that ends the run leaves the temporary files, for
  // the journal names them.
  virtual void KeepTemporaryFiles() {}
};

class StagedChanges {
 public:
  StagedChanges() = default;
  StagedChanges(const StagedChanges&) = delete;
  StagedChanges& operator=(const StagedChanges&) = delete;

  // A bulletin written and flushed under `temporary`, to take `target`'s place.
  void AddReplacement(std::string temporary, std::string target);
  // A file written in place at the commit: `write` does it, `drop` lets go
  // of what it holds when the run does not commit.
  void AddWriteInPlace(std::string target, std::function<Status()> write, std::function<void()> drop);
  // Bytes written at `offset` of the record file at `target`.
  void AddRecordWrite(const std::string& target, std::uint64_t offset, std::span<const std::byte> bytes);

  bool HasRecordWritesTo(const std::string& target) const;
  // Puts the staged bytes of `target` over what was read at `offset` into
  // `buffer`, of which `got` bytes came from the file; gives the bytes the
  // read now yields (more where staged writes lie beyond the file's end).
  std::size_t Overlay(const std::string& target, std::uint64_t offset, std::span<std::byte> buffer,
                      std::size_t got) const;
  // The size of `target` once its staged writes are done.
  std::uint64_t SizeWith(const std::string& target, std::uint64_t file_size) const;

  struct Replacement {
    std::string temporary;
    std::string target;
  };
  struct RecordWrite {
    std::string target;
    std::uint64_t offset;
    std::string bytes;
  };
  struct WriteInPlace {
    std::string target;
    std::function<Status()> write;
    std::function<void()> drop;
  };
  const std::vector<Replacement>& replacements() const { return replacements_; }
  const std::vector<RecordWrite>& record_writes() const { return record_writes_; }

  // Commits every change: the journal at `journal_path` first, then the
  // record writes, the renames and the folder syncs, the journal removed,
  // the files written in place last. A failure after the journal is in place
  // leaves it for the next run to roll forward.
  Status Commit(CommitSteps& steps, const std::string& journal_path);
  // Removes the temporary files and lets go of what is staged; nothing
  // changes. For a run that failed, or one that only shows what it would do.
  // Once a journal names the temporary files they stay, for the next run.
  void Discard(CommitSteps& steps);

 private:
  std::vector<Replacement> replacements_;
  std::vector<RecordWrite> record_writes_;
  std::vector<WriteInPlace> in_place_;
  bool journal_in_place_ = false;  // the temporary files are the journal's now
};

// The journal's bytes for the renames and record writes given.
std::string EncodeJournal(const std::vector<StagedChanges::Replacement>& replacements,
                          const std::vector<StagedChanges::RecordWrite>& record_writes);

struct Journal {
  std::vector<StagedChanges::Replacement> replacements;
  std::vector<StagedChanges::RecordWrite> record_writes;
};
// The journal in `bytes`, or nothing when they are not a whole journal (cut
// short, or not one of this program's).
std::optional<Journal> DecodeJournal(std::string_view bytes);

enum class Recovery {
  kNone,          // no journal: the last run committed, or never began to
  kRolledForward, // a committed run's journal, applied now
  kDiscarded,     // a journal that is not whole: nothing of it was applied
};

// Applies the journal at `journal_path` left by a run that was cut off while
// committing, or removes it when it is not whole; then it is gone. Call it
// under the run's lock, before anything else is read.
Result<Recovery> RecoverCommit(CommitSteps& steps, const std::string& journal_path);

// Removes the temporary files of this program's making beside each of
// `paths` (stale ones: call it after RecoverCommit, before the run makes its
// own); gives how many were removed.
Result<std::size_t> RemoveStaleTemporaryFiles(CommitSteps& steps, const std::vector<std::string>& paths);

// The journal's path for a settings file at `settings_path`.
std::string JournalPathFor(const std::string& settings_path);

}  // namespace quorix
