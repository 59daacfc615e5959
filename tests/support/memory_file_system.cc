/*
 * Keeps a DOS file tree in memory, so that file code can run without a disk and fail at chosen
 * calls. Locate walks a path to the directory that holds its last component; Open, Create and
 * CreateWhole then return a MemoryFile that works on a shared Entry. A file from CreateWhole
 * appears only at Close: straight in the tree, or, while a run keeps its changes aside, as a
 * temporary file that a commit step renames into place. Planted failures come from two places:
 * DueFailure counts calls by path, and Commit::Step counts commit steps.
 */
#include "tests/support/memory_file_system.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <stdexcept>

#include "files/dos_path.h"
#include "files/staged_changes.h"

namespace quorix::testing {

// One file or directory. It is shared so that a file still open keeps its bytes after Delete or
// Rename has taken the entry out of the tree. A child's key in the map must equal its name,
// because entries are erased by entry->name.
struct MemoryFileSystem::Entry {
  std::string name;  // as stored
  bool directory = false;
  std::string bytes;
  PackedDateTime stamp = 0;
  std::uint8_t attributes = 0;
  // Set by Create, Write and the commit's writes, cleared by ForgetWrites and reported by
  // WrittenFiles. AddFile does not set it, so files planted by a test do not count as output.
  bool written = false;
  std::map<std::string, std::shared_ptr<Entry>> children;  // by stored name

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& [name, child] : children) names.push_back(name);
    return names;
  }
  // Matches by the DOS rules instead of by map key, so the entry found may be spelled differently
  // from the wanted name. Null means that nothing matched.
  std::shared_ptr<Entry> Child(std::string_view wanted, bool search = false) const {
    const std::vector<std::string> names = Names();
    const auto picked = search ? PickDosSearchEntry(names, wanted) : PickDosEntry(names, wanted);
    if (!picked) return nullptr;
    return children.at(*picked);
  }
};

namespace {

using Entry = MemoryFileSystem::Entry;

// The name a commit knows a file by on a file system without host paths.
std::string AsciiUpperPath(std::string_view dos_path) {
  // Folds a to z only and keeps the path's form. KeyOf rebuilds the path and folds with
  // FoldDosCase, so results of the two are not interchangeable as keys.
  std::string upper(dos_path);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// The top directory of a path: a drive is a directory "C:" under the root;
// a path without a drive starts in the root (the current directory).
std::string TopName(const ParsedDosPath& parsed) {
  return parsed.drive ? std::string(1, *parsed.drive) + ":" : std::string();
}

// The path as DOS compares it: drive and components, letters folded.
std::string KeyOf(std::string_view dos_path) {
  // C:\OUT\A.BBS and C:\out\a.bbs give the same key, so planted failures and locks hold for any
  // spelling. Without a drive the key starts with a backslash.
  const ParsedDosPath parsed = ParseDosPath(dos_path);
  std::string key = TopName(parsed);
  for (const std::string& component : parsed.components) {
    key += '\\';
    for (char c : component) key += FoldDosCase(c);
  }
  return key;
}

struct Located {
  std::shared_ptr<Entry> directory;  // the directory that holds (or would hold) the entry
  std::string name;                  // the last component as written
};

// The directory of the path's last component; error 3 when a directory on
// the way is missing or the path names no file.
Result<Located> Locate(const std::shared_ptr<Entry>& root, std::string_view dos_path, const char* operation) {
  const ParsedDosPath parsed = ParseDosPath(dos_path);
  const std::string named(dos_path);
  std::shared_ptr<Entry> directory = root;
  // A drive exists only once AddFile or AddDirectory has made it.
  if (parsed.drive) {
    directory = root->Child(TopName(parsed));
    if (!directory) {
      return MakeDosError(kPathNotFound, operation, named,
                          std::string("drive ") + *parsed.drive + ": is not mapped; set " +
                              DriveVariable(*parsed.drive) + " to a host directory");
    }
  }
  // This check also makes sure that components.back() below has something to return.
  if (parsed.components.empty() || parsed.ends_in_separator) return MakeDosError(kPathNotFound, operation, named);
  // Stops before the last component: for OUT\SUB\A.BBS it enters OUT and SUB and returns A.BBS as
  // written, whether or not such an entry exists.
  for (std::size_t i = 0; i + 1 < parsed.components.size(); ++i) {
    directory = directory->Child(parsed.components[i]);
    if (!directory || !directory->directory) return MakeDosError(kPathNotFound, operation, named);
  }
  return Located{directory, parsed.components.back()};
}

// Returns the directory reached after the drive and the first count components, making those that
// are missing. A file in the way is a mistake in the test's setup, so it throws instead of giving
// a DOS error. count must not exceed the number of components.
std::shared_ptr<Entry> MakeDirectories(const std::shared_ptr<Entry>& root, const ParsedDosPath& parsed,
                                       std::size_t count) {
  std::shared_ptr<Entry> directory = root;
  std::vector<std::string> names;
  if (parsed.drive) names.push_back(TopName(parsed));
  names.insert(names.end(), parsed.components.begin(), parsed.components.begin() + static_cast<long>(count));
  for (const std::string& name : names) {
    std::shared_ptr<Entry> next = directory->Child(name);
    if (!next) {
      next = std::make_shared<Entry>();
      next->name = name;
      next->directory = true;
      directory->children[name] = next;
    }
    if (!next->directory) throw std::logic_error("a file stands where a directory is wanted: " + name);
    directory = next;
  }
  return directory;
}

// An open file with its own position and access mode over a shared entry, so two files open on one
// entry see each other's writes. It refers to its file system, which must outlive it. If it is
// destroyed without Close, the commit action does not run and a file from CreateWhole never
// appears.
class MemoryFile : public File {
 public:
  // A commit action makes a file that appears at its path only when closed.
  MemoryFile(std::string name, std::string key, std::shared_ptr<Entry> entry, Access access,
             MemoryFileSystem& owner, std::function<void()> commit = {})
      : File(std::move(name)),
        key_(std::move(key)),
        entry_(std::move(entry)),
        access_(access),
        owner_(owner),
        commit_(std::move(commit)) {}

  Result<std::size_t> Read(std::span<std::byte> buffer) override {
    if (!open_) return MakeDosError(kFileNotOpen, "reading", name());
    // The planted failure is asked for before the access check, so a call that is then refused
    // still counts towards nth, while a call on a closed file does not.
    if (auto error = owner_.DueFailure(FileCall::kRead, key_)) return MakeDosError(*error, "reading", name());
    if (access_ == Access::kWrite) return MakeDosError(kAccessDenied, "reading", name());
    const std::string& bytes = entry_->bytes;
    // The test for the end comes first because the sizes are unsigned: position 12 in a file of 10
    // bytes would otherwise wrap to a huge count.
    const std::size_t take = position_ >= bytes.size() ? 0 : std::min(buffer.size(), bytes.size() - position_);
    if (take > 0) std::memcpy(buffer.data(), bytes.data() + position_, take);
    position_ += take;
    return take;
  }

  Status Write(std::span<const std::byte> bytes) override {
    if (!open_) return MakeDosError(kFileNotOpen, "writing", name());
    if (auto error = owner_.DueFailure(FileCall::kWrite, key_)) return MakeDosError(*error, "writing", name());
    if (access_ == Access::kRead) return MakeDosError(kAccessDenied, "writing", name());
    std::string& stored = entry_->bytes;
    // A write beyond the end fills the gap with zeros: with 10 bytes stored, 3 bytes written at
    // position 15 make 18, and bytes 10 to 14 are zero.
    if (stored.size() < position_ + bytes.size()) stored.resize(position_ + bytes.size(), '\0');
    if (!bytes.empty()) std::memcpy(stored.data() + position_, bytes.data(), bytes.size());
    position_ += bytes.size();
    entry_->written = true;
    return Status::Ok();
  }

  Status Seek(std::uint64_t offset) override {
    if (!open_) return MakeDosError(kFileNotOpen, "seeking in", name());
    position_ = static_cast<std::size_t>(offset);
    return Status::Ok();
  }

  Result<std::uint64_t> Size() override {
    if (!open_) return MakeDosError(kFileNotOpen, "reading", name());
    return static_cast<std::uint64_t>(entry_->bytes.size());
  }

  Result<PackedDateTime> TimeStamp() override {
    if (!open_) return MakeDosError(kFileNotOpen, "reading the time of", name());
    return entry_->stamp;
  }

  Status Close() override {
    if (!open_) return MakeDosError(kFileNotOpen, "closing", name());
    // The file counts as closed even if the planted failure strikes next. The commit action is
    // then skipped, and a second Close gives kFileNotOpen.
    open_ = false;
    if (auto error = owner_.DueFailure(FileCall::kClose, key_)) return MakeDosError(*error, "closing", name());
    if (commit_) commit_();
    return Status::Ok();
  }

 private:
  std::string key_;
  std::shared_ptr<Entry> entry_;
  Access access_;
  MemoryFileSystem& owner_;
  std::function<void()> commit_;
  std::size_t position_ = 0;
  bool open_ = true;
};

// Holds a key in the file system's set of locks for as long as it lives. A copy would release the
// key while the first lock still stood, so copying is ruled out; the set must outlive the lock.
class MemoryFileLock : public FileLock {
 public:
  MemoryFileLock(std::set<std::string>& held, std::string key) : held_(held), key_(std::move(key)) {}
  ~MemoryFileLock() override { held_.erase(key_); }
  MemoryFileLock(const MemoryFileLock&) = delete;
  MemoryFileLock& operator=(const MemoryFileLock&) = delete;

 private:
  std::set<std::string>& held_;
  std::string key_;
};

}  // namespace

// The commit steps on the files in memory. A temporary file is a bulletin
// closed while the run keeps its changes aside, named "?TEMP-n" and kept
// here until it is renamed into place or removed.
class MemoryFileSystem::Commit final : public CommitSteps {
 public:
  explicit Commit(MemoryFileSystem& files) : files_(files) {}

  struct Temporary {
    std::shared_ptr<Entry> entry;
    std::string target;  // the DOS path it was made for
  };

  std::string AddTemporary(std::shared_ptr<Entry> entry, std::string target) {
    // A question mark is a wildcard in DOS, so the name cannot clash with a real file. The number
    // keeps rising, even across Clear, so no name is used twice.
    std::string name = "?TEMP-" + std::to_string(++made_);
    temporaries_[name] = Temporary{std::move(entry), std::move(target)};
    return name;
  }
  std::vector<std::string> Targets() const {
    std::vector<std::string> targets;
    for (const auto& [name, temporary] : temporaries_) targets.push_back(temporary.target);
    return targets;
  }

  // nth counts steps of this kind from 1, beginning with the next one. With after set, all steps
  // that follow the failed one fail as well.
  void Fail(CommitStep step, int nth, int dos_error, bool after) {
    failures_.push_back(Failure{step, nth, dos_error, after, 0});
  }
  // Counts from the steps already taken: after 7 steps, CutOffAt(3) strikes at the tenth.
  void CutOffAt(int nth_step) { cut_off_at_ = files_.commit_steps_taken_ + nth_step; }
  // Leaves the temporary files and the step counter alone, so a later run meets what an
  // interrupted one left behind.
  void Clear() {
    failures_.clear();
    killed_ = false;
    cut_off_at_ = 0;
  }

  Result<std::optional<std::string>> ReadWhole(const std::string& path) override {
    QX_TRY(Step(CommitStep::kReadWhole, "reading", path));
    // A missing file or directory gives an empty optional, not an error.
    return files_.Contents(path);
  }
  Status WriteDurably(const std::string& path, std::string_view bytes) override {
    QX_TRY(Step(CommitStep::kWriteDurably, "writing", path));
    auto located = Locate(files_.root_, path, "writing");
    if (!located.ok()) return located.status();
    // An existing entry keeps its stored name, attributes and stamp and only gets new bytes.
    std::shared_ptr<Entry> entry = located.value().directory->Child(located.value().name);
    if (!entry) {
      entry = std::make_shared<Entry>();
      entry->name = located.value().name;
      entry->attributes = attribute::kArchive;
      located.value().directory->children[entry->name] = entry;
    }
    entry->bytes = std::string(bytes);
    entry->written = true;
    return Status::Ok();
  }
  Status WriteRecords(const std::string& path, std::span<const RecordBytes> records) override {
    QX_TRY(Step(CommitStep::kWriteRecords, "writing", path));
    auto located = Locate(files_.root_, path, "writing");
    if (!located.ok()) return located.status();
    const std::shared_ptr<Entry> entry = located.value().directory->Child(located.value().name);
    if (!entry || entry->directory) return MakeDosError(kFileNotFound, "opening", path);
    // Besides being a commit step, this counts as a write call on the path, so a failure planted
    // with FailCall strikes here too.
    if (auto error = files_.DueFailure(FileCall::kWrite, KeyOf(path))) return MakeDosError(*error, "writing", path);
    for (const RecordBytes& record : records) {
      // A record of 100 bytes at offset 300 needs 400 bytes; a shorter file is first filled up
      // with zeros.
      const std::size_t end = static_cast<std::size_t>(record.offset) + record.bytes.size();
      if (entry->bytes.size() < end) entry->bytes.resize(end, '\0');
      std::copy(record.bytes.begin(), record.bytes.end(),
                entry->bytes.begin() + static_cast<std::ptrdiff_t>(record.offset));
    }
    entry->written = true;
    return Status::Ok();
  }
  Status Rename(const std::string& from, const std::string& to) override {
    QX_TRY(Step(CommitStep::kRename, "replacing", to));
    // Only temporary files can be renamed; a path in the tree is not looked up as a source.
    const auto found = temporaries_.find(from);
    if (found == temporaries_.end()) return MakeDosError(kFileNotFound, "renaming", from);
    auto located = Locate(files_.root_, to, "replacing");
    if (!located.ok()) return located.status();
    const std::shared_ptr<Entry> old = located.value().directory->Child(located.value().name);
    std::shared_ptr<Entry> entry = found->second.entry;
    // The new file takes over the stored spelling of the one it replaces. The old entry must be
    // found before this point and is erased under its own name.
    entry->name = old ? old->name : located.value().name;
    if (old) located.value().directory->children.erase(old->name);
    located.value().directory->children[entry->name] = entry;
    temporaries_.erase(found);
    return Status::Ok();
  }
  // Memory has nothing to sync, so this only counts the step and lets a planted failure strike.
  Status SyncFolderOf(const std::string& path) override { return Step(CommitStep::kSyncFolder, "syncing", path); }
  Status Remove(const std::string& path) override {
    QX_TRY(Step(CommitStep::kRemove, "removing", path));
    // Takes the name of a temporary file or a DOS path. Removing something that is not there
    // succeeds, so the step can be repeated.
    if (temporaries_.erase(path) > 0) return Status::Ok();
    auto located = Locate(files_.root_, path, "removing");
    if (located.ok()) {
      const std::shared_ptr<Entry> entry = located.value().directory->Child(located.value().name);
      if (entry && !entry->directory) located.value().directory->children.erase(entry->name);
    }
    return Status::Ok();
  }
  Result<std::vector<std::string>> TemporaryFilesBeside(const std::string& path) override {
    // The folder is the key up to its last backslash: C:\OUT\A.BBS gives C:\OUT. The names
    // returned are the ones Rename and Remove accept. This call does not go through Step, so it
    // neither counts nor fails.
    const std::string folder = KeyOf(path).substr(0, KeyOf(path).rfind('\\'));
    std::vector<std::string> found;
    for (const auto& [name, temporary] : temporaries_) {
      const std::string key = KeyOf(temporary.target);
      if (key.substr(0, key.rfind('\\')) == folder) found.push_back(name);
    }
    return found;
  }

 private:
  struct Failure {
    CommitStep step;
    int nth;
    int dos_error;
    bool after;
    int seen;
  };

  // Called by the steps before they change anything, so a failed step leaves the tree as it was.
  // Once killed_ is set, each further step fails until Clear.
  Status Step(CommitStep step, const char* operation, const std::string& path) {
    ++files_.commit_steps_taken_;
    // The counter is at least 1 here, so a cut_off_at_ of 0 never matches.
    if (files_.commit_steps_taken_ == cut_off_at_) killed_ = true;
    if (killed_) return MakeDosError(kDiskWriteError, operation, path, "the run was cut off");
    for (Failure& failure : failures_) {
      // The count rises only when the kind matches, since || stops before it otherwise. With nth 2
      // for kRename the first rename passes and the second fails.
      if (failure.step != step || ++failure.seen != failure.nth) continue;
      killed_ = failure.after;
      return MakeDosError(failure.dos_error, operation, path);
    }
    return Status::Ok();
  }

  MemoryFileSystem& files_;
  std::map<std::string, Temporary> temporaries_;
  std::vector<Failure> failures_;
  int made_ = 0;
  bool killed_ = false;
  int cut_off_at_ = 0;  // the step count at which the run is cut off; 0: none
};

// Commit only stores the reference here, so it can be made before this object is complete.
MemoryFileSystem::MemoryFileSystem() : root_(std::make_shared<Entry>()), commit_(std::make_unique<Commit>(*this)) {
  root_->directory = true;
}
// Defined where Commit is a complete type, which unique_ptr needs in order to delete it.
MemoryFileSystem::~MemoryFileSystem() = default;

// Null unless staging_ is set; CreateWhole then puts its file straight into the tree at Close.
CommitSteps* MemoryFileSystem::commit_steps() { return staging_ ? commit_.get() : nullptr; }

void MemoryFileSystem::FailCommitStep(CommitStep step, int nth, int dos_error, bool and_every_step_after) {
  commit_->Fail(step, nth, dos_error, and_every_step_after);
}

void MemoryFileSystem::CutOffCommitAt(int nth_step) { commit_->CutOffAt(nth_step); }
void MemoryFileSystem::ClearCommitFailures() { commit_->Clear(); }

std::vector<std::string> MemoryFileSystem::TemporaryFiles() const { return commit_->Targets(); }

// Makes the directories on the way. An existing file is overwritten in place, attributes and stamp
// included, and its read-only attribute does not prevent that.
void MemoryFileSystem::AddFile(std::string_view dos_path, std::string_view bytes, PackedDateTime stamp,
                               std::uint8_t attributes) {
  const ParsedDosPath parsed = ParseDosPath(dos_path);
  if (parsed.components.empty() || parsed.ends_in_separator) throw std::logic_error("no file name in a path");
  const std::shared_ptr<Entry> directory = MakeDirectories(root_, parsed, parsed.components.size() - 1);
  std::shared_ptr<Entry> file = directory->Child(parsed.components.back());
  if (!file) {
    file = std::make_shared<Entry>();
    file->name = parsed.components.back();
    directory->children[file->name] = file;
  }
  file->bytes = std::string(bytes);
  // Stamps are set only here: writing leaves them alone, and entries made elsewhere keep 0.
  file->stamp = stamp;
  file->attributes = attributes;
}

void MemoryFileSystem::AddDirectory(std::string_view dos_path) {
  const ParsedDosPath parsed = ParseDosPath(dos_path);
  (void)MakeDirectories(root_, parsed, parsed.components.size());
}

std::optional<std::string> MemoryFileSystem::Contents(std::string_view dos_path) const {
  auto located = Locate(root_, dos_path, "reading");
  if (!located.ok()) return std::nullopt;
  // Planted failures are not consulted, so looking at a file does not use up their counts.
  const std::shared_ptr<Entry> entry = located.value().directory->Child(located.value().name);
  if (!entry || entry->directory) return std::nullopt;
  return entry->bytes;
}

std::map<std::string, std::string> MemoryFileSystem::WrittenFiles() const {
  std::map<std::string, std::string> written;
  // A std::function, because the lambda has to call itself by name.
  std::function<void(const Entry&, const std::string&)> walk = [&](const Entry& directory,
                                                                   const std::string& prefix) {
    for (const auto& [name, child] : directory.children) {
      // Paths use the stored spelling, such as C:\OUT\A.BBS, and have no leading backslash when
      // there is no drive.
      const std::string path = prefix.empty() ? name : prefix + "\\" + name;
      if (child->directory) {
        walk(*child, path);
      } else if (child->written) {
        written[path] = child->bytes;
      }
    }
  };
  walk(*root_, "");
  return written;
}

void MemoryFileSystem::ForgetWrites() {
  std::function<void(Entry&)> walk = [&](Entry& directory) {
    for (auto& [name, child] : directory.children) {
      child->written = false;
      // Files have no children, so walking into them does nothing. Temporary files are outside the
      // tree and keep their mark.
      walk(*child);
    }
  };
  walk(*root_);
}

void MemoryFileSystem::FailCall(FileCall call, std::string_view dos_path, int nth, int dos_error) {
  std::lock_guard lock(failures_mutex_);
  failures_.push_back(PlantedFailure{call, KeyOf(dos_path), nth, dos_error});
}

std::optional<int> MemoryFileSystem::DueFailure(FileCall call, const std::string& key) {
  // The lock is needed even to ask, because asking changes the counters.
  std::lock_guard lock(failures_mutex_);
  for (PlantedFailure& failure : failures_) {
    if (failure.call != call || failure.key != key) continue;
    // The count runs on past nth, so each failure strikes once. When one strikes, those planted
    // after it do not count this call.
    if (++failure.seen == failure.nth) return failure.dos_error;
  }
  return std::nullopt;
}

Result<std::unique_ptr<File>> MemoryFileSystem::Open(std::string_view dos_path, Access access) {
  const std::string named(dos_path);
  QX_ASSIGN_OR_RETURN(const Located located, Locate(root_, dos_path, "opening"));
  // Asked after Locate but before the lookup: a missing file still uses up a count, a missing
  // directory does not.
  if (auto error = DueFailure(FileCall::kOpen, KeyOf(dos_path))) return MakeDosError(*error, "opening", named);
  const std::shared_ptr<Entry> entry = located.directory->Child(located.name);
  if (!entry) return MakeDosError(kFileNotFound, "opening", named);
  if (entry->directory) return MakeDosError(kAccessDenied, "opening", named, "it is a directory");
  if (access != Access::kRead && (entry->attributes & attribute::kReadOnly) != 0) {
    return MakeDosError(kAccessDenied, "opening", named);
  }
  return std::unique_ptr<File>(new MemoryFile(named, KeyOf(dos_path), entry, access, *this));
}

Result<std::unique_ptr<File>> MemoryFileSystem::Create(std::string_view dos_path) {
  const std::string named(dos_path);
  QX_ASSIGN_OR_RETURN(const Located located, Locate(root_, dos_path, "creating"));
  if (auto error = DueFailure(FileCall::kCreate, KeyOf(dos_path))) return MakeDosError(*error, "creating", named);
  std::shared_ptr<Entry> entry = located.directory->Child(located.name);
  if (entry && (entry->directory || (entry->attributes & attribute::kReadOnly) != 0)) {
    return MakeDosError(kAccessDenied, "creating", named);
  }
  if (!entry) {
    entry = std::make_shared<Entry>();
    entry->name = located.name;
    entry->attributes = attribute::kArchive;
    located.directory->children[entry->name] = entry;
  }
  // An existing file is emptied in place and keeps its name, stamp and attributes; files already
  // open on it see it empty. It counts as written even if no bytes follow.
  entry->bytes.clear();
  entry->written = true;
  return std::unique_ptr<File>(new MemoryFile(named, KeyOf(dos_path), entry, Access::kWrite, *this));
}

Result<std::unique_ptr<File>> MemoryFileSystem::CreateWhole(std::string_view dos_path) {
  const std::string named(dos_path);
  QX_ASSIGN_OR_RETURN(const Located located, Locate(root_, dos_path, "creating"));
  if (auto error = DueFailure(FileCall::kCreate, KeyOf(dos_path))) return MakeDosError(*error, "creating", named);
  const std::shared_ptr<Entry> old = located.directory->Child(located.name);
  if (old && (old->directory || (old->attributes & attribute::kReadOnly) != 0)) {
    return MakeDosError(kAccessDenied, "creating", named);
  }
  // The new entry stays outside the tree, so the old contents can be read until the commit action
  // runs. Taking the old spelling makes it replace the old entry under the same key.
  auto staged = std::make_shared<Entry>();
  staged->name = old ? old->name : located.name;
  staged->attributes = attribute::kArchive;
  staged->written = true;
  std::weak_ptr<Entry> directory = located.directory;
  std::function<void()> commit = [directory, staged] {
    if (const std::shared_ptr<Entry> folder = directory.lock()) folder->children[staged->name] = staged;
  };
  // A run that keeps its changes aside finds the bulletin among the
  // temporary files, to be renamed at its commit.
  if (staged_ != nullptr && commit_steps() != nullptr) {
    // The change set is captured now, so the file goes to the run under which it was created, even
    // if staged_ differs by the time of Close.
    commit = [this, staged, named, changes = staged_] {
      changes->AddReplacement(commit_->AddTemporary(staged, named), AsciiUpperPath(named));
    };
  }
  return std::unique_ptr<File>(new MemoryFile(named, KeyOf(dos_path), staged, Access::kWrite, *this, commit));
}

Result<std::unique_ptr<FileLock>> MemoryFileSystem::LockFile(std::string_view dos_path) {
  const std::string named(dos_path);
  QX_ASSIGN_OR_RETURN(const Located located, Locate(root_, dos_path, "opening"));
  const std::shared_ptr<Entry> entry = located.directory->Child(located.name);
  if (!entry) return MakeDosError(kFileNotFound, "opening", named);
  if (entry->directory) return MakeDosError(kAccessDenied, "opening", named, "it is a directory");
  const std::string key = KeyOf(dos_path);
  // The insertion tests and takes the lock in one step; a key already present means that it is
  // held. Open and Create do not look at held_locks_, so a lock keeps out other locks only.
  if (!held_locks_.insert(key).second) return MakeDosError(kSharingViolation, std::string(kLockingOperation), named);
  return std::unique_ptr<FileLock>(new MemoryFileLock(held_locks_, key));
}

Result<std::optional<std::string>> MemoryFileSystem::Search(std::string_view dos_path) {
  auto located = Locate(root_, dos_path, "searching");
  // A directory missing on the way finds nothing, as a DOS search does.
  if (!located.ok()) return std::optional<std::string>();
  // The match sees names alone, so directories are found as well. The result is the stored name
  // without its path.
  const std::shared_ptr<Entry> entry = located.value().directory->Child(located.value().name, true);
  if (!entry) return std::optional<std::string>();
  return std::optional<std::string>(entry->name);
}

Status MemoryFileSystem::Delete(std::string_view dos_path) {
  const std::string named(dos_path);
  QX_ASSIGN_OR_RETURN(const Located located, Locate(root_, dos_path, "deleting"));
  const std::shared_ptr<Entry> entry = located.directory->Child(located.name);
  if (!entry) return MakeDosError(kFileNotFound, "deleting", named);
  if (entry->directory || (entry->attributes & attribute::kReadOnly) != 0) {
    return MakeDosError(kAccessDenied, "deleting", named);
  }
  // Erased by the stored name, since dos_path may be spelled differently. A file still open on the
  // entry keeps working.
  located.directory->children.erase(entry->name);
  return Status::Ok();
}

Status MemoryFileSystem::MakeDirectory(std::string_view dos_path) {
  const std::string named(dos_path);
  QX_ASSIGN_OR_RETURN(const Located located, Locate(root_, dos_path, "creating"));
  if (const std::shared_ptr<Entry> entry = located.directory->Child(located.name)) {
    // An existing directory counts as success, so the call can be repeated.
    if (entry->directory) return Status::Ok();
    return MakeDosError(kAccessDenied, "creating", named);
  }
  // Locate has already found the parent, so this makes the last component only.
  AddDirectory(dos_path);
  return Status::Ok();
}

}  // namespace quorix::testing
