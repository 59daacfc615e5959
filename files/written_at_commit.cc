/*
 * Gathers writes in a memory buffer and hands it over once, at Close, to a callback whose status
 * becomes the result of Close.
 */
#include "files/written_at_commit.h"

#include <algorithm>
#include <utility>

namespace quorix {

namespace {

// Destroyed without Close, it drops its bytes and keep_ is not called.
class FileWrittenAtCommit final : public File {
 public:
  FileWrittenAtCommit(std::string name, std::function<Status(std::string)> keep)
      : File(std::move(name)), keep_(std::move(keep)) {}

  Result<std::size_t> Read(std::span<std::byte>) override { return std::size_t{0}; }
  Status Write(std::span<const std::byte> bytes) override {
    if (closed_) return MakeDosError(kFileNotOpen, "writing", name());
    const std::size_t end = position_ + bytes.size();
    // Grows but never shortens: with 4 bytes held, a seek to 6 and a write of 2 give 8 bytes, with
    // bytes 4 and 5 zero.
    if (bytes_.size() < end) bytes_.resize(end, '\0');
    std::copy(reinterpret_cast<const char*>(bytes.data()), reinterpret_cast<const char*>(bytes.data()) + bytes.size(),
              bytes_.begin() + static_cast<std::ptrdiff_t>(position_));
    position_ = end;
    return Status::Ok();
  }
  Status Seek(std::uint64_t offset) override {
    // Moves past the end leave Size unchanged until the next Write.
    position_ = static_cast<std::size_t>(offset);
    return Status::Ok();
  }
  Result<std::uint64_t> Size() override { return static_cast<std::uint64_t>(bytes_.size()); }
  Result<PackedDateTime> TimeStamp() override { return PackedDateTime{0}; }
  Status Close() override {
    if (closed_) return MakeDosError(kFileNotOpen, "closing", name());
    // Set before keep_ runs, so even after a failure a second Close cannot hand over the moved-out
    // buffer.
    closed_ = true;
    return keep_(std::move(bytes_));
  }

 private:
  std::function<Status(std::string)> keep_;
  std::string bytes_;
  std::size_t position_ = 0;
  bool closed_ = false;
};

}  // namespace

std::unique_ptr<File> MakeFileWrittenAtCommit(std::string name, std::function<Status(std::string bytes)> keep) {
  return std::make_unique<FileWrittenAtCommit>(std::move(name), std::move(keep));
}

}  // namespace quorix
