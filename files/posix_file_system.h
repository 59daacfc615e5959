// The DOS file services on a POSIX host. DOS paths are mapped as a DOS
// emulator would, under the rules of files/dos_path.h: "\" and "/" both
// separate components, each component is looked up ignoring ASCII letter case
// (an exact match wins, otherwise the first case-insensitive match in byte
// order), a search matches DOS wildcards, and a drive letter maps to the host
// directory held in QUORIX_DRIVE_<LETTER>. Files opened must be regular files
// (a FIFO, device or socket is error 5, found without waiting); files created
// may be devices.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "files/directory_cache.h"
#include "files/file_system.h"
#include "files/native_file_system.h"
#include "files/staged_changes.h"

namespace quorix {

// What a host call was doing when it failed, for its DOS error number.
enum class HostOperation {
  kOpen,   // open, create, delete
  kRead,
  kWrite,  // write, flush, rename into place
  kClose,
};

// The DOS error number of a host errno: the one mapping of the program and
// the tools. Errors of the name or the rights are the same for every
// operation (2, 3, 4, 5, 203); anything else is 5 for an open, 100 for a read
// and 101 for a write or a close.
int DosErrorOfErrno(int error_number, HostOperation operation);

enum class PathUse { kOpen, kCreate, kSearch };

struct ResolvedPath {
  std::string directory;   // the host directory that holds the entry ("" = current)
  std::string host_path;   // where the entry is or will be created
  std::string entry_name;  // the last component as stored (or as written, when new)
  bool exists = false;
};

// Maps a DOS path to the host. Missing directories on the way are error 3; a
// missing last component is error 2 for kOpen and not an error otherwise.
// Directories are read through `directories` when one is given. An error
// carries the host path as far as it was resolved.
Result<ResolvedPath> ResolveDosPath(std::string_view dos_path, const DriveTable& drives,
                                    PathUse use, DirectoryCache* directories = nullptr);

// Removes the temporary files of the replacements (CreateWhole) still being
// written, so that a run ended by a signal leaves none behind. Safe to call
// from a signal handler.
void DiscardUnfinishedReplacements();

class FolderSyncs;
class ReplacedFileReleaser;
struct HeldFileEffects;

class PosixFileSystem : public FileSystem {
 public:
  explicit PosixFileSystem(DriveTable drives = EnvironmentDriveTable());

  Result<std::unique_ptr<File>> Open(std::string_view dos_path, Access access) override;
  Result<std::unique_ptr<File>> Create(std::string_view dos_path) override;
  Result<std::unique_ptr<File>> CreateWhole(std::string_view dos_path) override;
  Result<std::unique_ptr<FileLock>> LockFile(std::string_view dos_path) override;
  Result<std::optional<std::string>> Search(std::string_view dos_path) override;
  Status Delete(std::string_view dos_path) override;
  Status MakeDirectory(std::string_view dos_path) override;
  Result<std::string> HostPathOf(std::string_view dos_path) override;
  void HoldEffectsIn(HeldEffects* effects) override;
  void StageReplacementsIn(StagedChanges* staged) override;
  CommitSteps* commit_steps() override;

 private:
  // Resolves the path, after a bulletin held to take its place there has.
  Result<ResolvedPath> Resolve(std::string_view dos_path, PathUse use);
  // Waits for everything held, before a change others see at once.
  Status SettleHeldEffects();
  // A bulletin written in place, kept for the commit: the file is opened now,
  // so that one the run may not write is refused now, as it always was.
  Result<std::unique_ptr<File>> CreateInPlaceAtCommit(std::string_view dos_path, const ResolvedPath& resolved);
  // Passes a created file through, recording a new entry in the directory cache.
  Result<std::unique_ptr<File>> Created(const ResolvedPath& resolved, Result<std::unique_ptr<File>> file);

  DriveTable drives_;
  // Each host directory read once per run (per file system object).
  std::unique_ptr<DirectoryCache> directories_;
  // Lets go of large replaced bulletins off the run's path (shared with the
  // files that may need it; the last owner waits for it).
  std::shared_ptr<ReplacedFileReleaser> releaser_;
  // The folders of the bulletins put in place, each synced once when the
  // last of the file system and its files goes.
  std::shared_ptr<FolderSyncs> folders_;
  // Bulletins and writes held behind flushes (shared with the files).
  std::shared_ptr<HeldFileEffects> held_;
  std::unique_ptr<CommitSteps> commit_steps_;
};

}  // namespace quorix
