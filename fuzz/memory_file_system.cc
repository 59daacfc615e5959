/*
 * Keeps whole files as byte vectors in a map and hands out handles that work directly on those
 * vectors. Put, Open, Create, Search and Delete all find a file through Key, so one file has one
 * entry however its path is spelled. An open handle shares ownership of the vector and has its own
 * position. Writes through one handle therefore show at once in Contents and in other handles on
 * the same vector, and a handle outlives the deletion of its entry.
 */
#include "fuzz/memory_file_system.h"

#include <algorithm>
#include <cstring>

namespace quorix::fuzzing {

namespace {

class MemoryFile : public File {
 public:
  MemoryFile(std::string name, std::shared_ptr<std::vector<std::byte>> bytes, Access access)
      : File(std::move(name)), bytes_(std::move(bytes)), access_(access) {}

  Result<std::size_t> Read(std::span<std::byte> buffer) override {
    if (closed_) return MakeDosError(kInvalidFileHandle, "reading", name());
    if (access_ == Access::kWrite) return MakeDosError(kAccessDenied, "reading", name());
    // Seek may leave the position past the end; the test keeps the unsigned subtraction from
    // wrapping, and such a read gives 0 bytes and no error.
    const std::size_t available = position_ < bytes_->size() ? bytes_->size() - position_ : 0;
    const std::size_t count = std::min(available, buffer.size());
    if (count > 0) std::memcpy(buffer.data(), bytes_->data() + position_, count);
    position_ += count;
    return count;
  }

  Status Write(std::span<const std::byte> bytes) override {
    if (closed_) return MakeDosError(kInvalidFileHandle, "writing", name());
    if (access_ == Access::kRead) return MakeDosError(kAccessDenied, "writing", name());
    // Without this return, an empty write after a seek past the end would still grow the file to
    // the position.
    if (bytes.empty()) return Status::Ok();
    // Growth fills any gap with zeros: 2 bytes written at position 10 of a 4-byte file make it 12
    // bytes long, with bytes 4 to 9 zero.
    if (bytes_->size() < position_ + bytes.size()) bytes_->resize(position_ + bytes.size());
    std::memcpy(bytes_->data() + position_, bytes.data(), bytes.size());
    position_ += bytes.size();
    return Status::Ok();
  }

  Status Seek(std::uint64_t offset) override {
    if (closed_) return MakeDosError(kInvalidFileHandle, "seeking", name());
    position_ = static_cast<std::size_t>(offset);
    return Status::Ok();
  }

  Result<std::uint64_t> Size() override {
    if (closed_) return MakeDosError(kInvalidFileHandle, "reading the size of", name());
    return static_cast<std::uint64_t>(bytes_->size());
  }

  Result<PackedDateTime> TimeStamp() override {
    if (closed_) return MakeDosError(kInvalidFileHandle, "reading the time stamp of", name());
    // A constant stamp keeps runs repeatable.
    return PackDateTime(1996, 3, 5, 7, 30, 0);
  }

  Status Close() override {
    if (closed_) return MakeDosError(kInvalidFileHandle, "closing", name());
    closed_ = true;
    return Status::Ok();
  }

 private:
  std::shared_ptr<std::vector<std::byte>> bytes_;
  Access access_;
  std::size_t position_ = 0;
  bool closed_ = false;
};

// "C:X.CFG" gives "X.CFG"; a path ending in a separator gives an empty name, which Create refuses.
std::string_view LastComponent(std::string_view dos_path) {
  const std::size_t separator = dos_path.find_last_of("\\/:");
  return separator == std::string_view::npos ? dos_path : dos_path.substr(separator + 1);
}

}  // namespace

std::string MemoryFileSystem::Key(std::string_view dos_path) {
  std::string key(dos_path);
  for (char& c : key) {
    if (c == '/') c = '\\';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

void MemoryFileSystem::Put(std::string_view dos_path, std::span<const std::byte> bytes) {
  entries_[Key(dos_path)] = Entry{std::string(LastComponent(dos_path)),
                                  std::make_shared<std::vector<std::byte>>(bytes.begin(), bytes.end())};
}

void MemoryFileSystem::Put(std::string_view dos_path, std::span<const std::uint8_t> bytes) {
  Put(dos_path, std::as_bytes(bytes));
}

// The pointer refers to the live vector, not a copy; replacing or deleting the file can leave it
// dangling.
const std::vector<std::byte>* MemoryFileSystem::Contents(std::string_view dos_path) const {
  const auto found = entries_.find(Key(dos_path));
  return found == entries_.end() ? nullptr : found->second.bytes.get();
}

Result<std::unique_ptr<File>> MemoryFileSystem::Open(std::string_view dos_path, Access access) {
  const auto found = entries_.find(Key(dos_path));
  if (found == entries_.end()) return MakeDosError(kFileNotFound, "opening", std::string(dos_path));
  return std::unique_ptr<File>(std::make_unique<MemoryFile>(std::string(dos_path), found->second.bytes, access));
}

Result<std::unique_ptr<File>> MemoryFileSystem::Create(std::string_view dos_path) {
  // Checked before the map is touched, since operator[] below would insert an entry.
  if (LastComponent(dos_path).empty()) return MakeDosError(kPathNotFound, "creating", std::string(dos_path));
  Entry& entry = entries_[Key(dos_path)];
  // Bytes are null only in an entry just inserted, so recreating a file keeps the name it was
  // first stored under.
  if (!entry.bytes) entry.stored_name = std::string(LastComponent(dos_path));
  // A new vector rather than a cleared one: handles opened earlier keep the old contents.
  entry.bytes = std::make_shared<std::vector<std::byte>>();
  return std::unique_ptr<File>(
      std::make_unique<MemoryFile>(std::string(dos_path), entry.bytes, Access::kReadWrite));
}

Result<std::optional<std::string>> MemoryFileSystem::Search(std::string_view dos_path) {
  const auto found = entries_.find(Key(dos_path));
  if (found == entries_.end()) return std::optional<std::string>();
  return std::optional<std::string>(found->second.stored_name);
}

Status MemoryFileSystem::Delete(std::string_view dos_path) {
  if (entries_.erase(Key(dos_path)) == 0) return MakeDosError(kFileNotFound, "deleting", std::string(dos_path));
  return Status::Ok();
}

}  // namespace quorix::fuzzing
