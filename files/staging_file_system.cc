/*
 * Lets a run read back its own record writes while the files on the disk stay unchanged. Open
 * wraps a file in StagedRecordFile when it may be written or already has staged writes; other
 * files are returned as they are. The wrapper and StagedChanges find each other's bytes by the
 * commit name, so both sides must use the same spelling. The staged changes and the inner file
 * system must outlive the objects made here.
 */
#include "files/staging_file_system.h"

#include <utility>


namespace quorix {

namespace {

// A record file opened while the run's writes are kept aside: reads see the
// file with the staged writes over it, writes are staged.
class StagedRecordFile final : public File {
 public:
  // The base is initialized before file_, so the name is read before the pointer is moved away.
  StagedRecordFile(std::unique_ptr<File> file, std::string commit_name, StagedChanges& staged, bool writable)
      : File(file->name()), file_(std::move(file)), commit_name_(std::move(commit_name)), staged_(staged),
        writable_(writable) {}

  Result<std::size_t> Read(std::span<std::byte> buffer) override {
    // A staged write moves position_ but not the file: after 20 bytes written at 100 the next read
    // must first seek to 120.
    if (file_moved_) {
      QX_TRY(file_->Seek(position_));
      file_moved_ = false;
    }
    QX_ASSIGN_OR_RETURN(const std::size_t got, file_->Read(buffer));
    const std::size_t yielded = staged_.Overlay(commit_name_, position_, buffer, got);
    position_ += yielded;
    // Staged bytes beyond what the file gave put position_ ahead of the file's own.
    file_moved_ = yielded != got;
    return yielded;
  }

  Status Write(std::span<const std::byte> bytes) override {
    if (!writable_) return file_->Write(bytes);  // refused as it always was
    staged_.AddRecordWrite(commit_name_, position_, bytes);
    position_ += bytes.size();
    file_moved_ = true;
    return Status::Ok();
  }

  Status Seek(std::uint64_t offset) override {
    // The position changes only if the file accepts the seek.
    QX_TRY(file_->Seek(offset));
    position_ = offset;
    file_moved_ = false;
    return Status::Ok();
  }

  Result<std::uint64_t> Size() override {
    QX_ASSIGN_OR_RETURN(const std::uint64_t size, file_->Size());
    return staged_.SizeWith(commit_name_, size);
  }
  Result<PackedDateTime> TimeStamp() override { return file_->TimeStamp(); }
  // Staged writes live in StagedChanges, so closing the file does not lose them.
  Status Close() override { return file_->Close(); }

 private:
  std::unique_ptr<File> file_;
  std::string commit_name_;
  StagedChanges& staged_;
  bool writable_;
  std::uint64_t position_ = 0;
  bool file_moved_ = false;  // the file's own position is not position_
};

}  // namespace

StagingFileSystem::StagingFileSystem(FileSystem& inner, StagedChanges& staged) : inner_(inner), staged_(staged) {
  set_record_open_mode(inner.record_open_mode());
  // Lends the staged changes to the inner file system; the destructor takes them back, so it keeps
  // no pointer to them afterwards.
  inner_.StageReplacementsIn(&staged_);
}

StagingFileSystem::~StagingFileSystem() { inner_.StageReplacementsIn(nullptr); }

Result<std::unique_ptr<File>> StagingFileSystem::Open(std::string_view dos_path, Access access) {
  // Opened first even for writing, so a missing or refused file fails here and not at the commit.
  QX_ASSIGN_OR_RETURN(std::unique_ptr<File> file, inner_.Open(dos_path, access));
  const bool writable = access != Access::kRead;
  if (!writable && staged_.record_writes().empty()) return file;
  std::string commit_name = CommitNameOf(dos_path);
  if (!writable && !staged_.HasRecordWritesTo(commit_name)) return file;
  return std::unique_ptr<File>(new StagedRecordFile(std::move(file), std::move(commit_name), staged_, writable));
}

}  // namespace quorix
