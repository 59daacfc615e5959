// The files of a fuzz target's run: inputs read from their images, and
// bulletins kept as they are when closed, in a file system of the target's
// own made once for the process (a general one in memory costs more than
// the code under test on small inputs).
#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "files/file_system.h"
#include "records/packed_datetime.h"
#include "text/status.h"

namespace quorix::fuzzing {

// DOS paths compare without regard to letter case.
inline bool SamePath(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
  });
}

// A file of the run: an image read from the start on, or a bulletin made
// whole, which takes its path only when closed. As a file of the host, it
// has no positioned reads.
class RunFile final : public File {
 public:
  RunFile(std::string_view name, std::string_view image) : File(std::string(name)), image_(image) {}
  RunFile(std::string_view name, std::optional<std::string>& made) : File(std::string(name)), made_(&made) {}

  Result<std::size_t> Read(std::span<std::byte> buffer) override {
    if (!open_) return MakeDosError(kFileNotOpen, "reading", name());
    if (made_ != nullptr) return MakeDosError(kAccessDenied, "reading", name());
    const std::size_t take = position_ >= image_.size() ? 0 : std::min(buffer.size(), image_.size() - position_);
    if (take > 0) std::memcpy(buffer.data(), image_.data() + position_, take);
    position_ += take;
    return take;
  }
  Status Write(std::span<const std::byte> bytes) override {
    if (!open_) return MakeDosError(kFileNotOpen, "writing", name());
    if (made_ == nullptr) return MakeDosError(kAccessDenied, "writing", name());
    if (written_.size() < position_ + bytes.size()) written_.resize(position_ + bytes.size(), '\0');
    if (!bytes.empty()) std::memcpy(written_.data() + position_, bytes.data(), bytes.size());
    position_ += bytes.size();
    return Status::Ok();
  }
  Status Seek(std::uint64_t offset) override {
    if (!open_) return MakeDosError(kFileNotOpen, "seeking in", name());
    position_ = static_cast<std::size_t>(offset);
    return Status::Ok();
  }
  Result<std::uint64_t> Size() override {
    if (!open_) return MakeDosError(kFileNotOpen, "reading", name());
    return std::uint64_t{made_ != nullptr ? written_.size() : image_.size()};
  }
  Result<PackedDateTime> TimeStamp() override {
    if (!open_) return MakeDosError(kFileNotOpen, "reading the time of", name());
    return PackedDateTime{};
  }
  Status Close() override {
    if (!open_) return MakeDosError(kFileNotOpen, "closing", name());
    open_ = false;
    if (made_ != nullptr) *made_ = std::move(written_);
    return Status::Ok();
  }

 private:
  std::string_view image_;
  std::optional<std::string>* made_ = nullptr;
  std::string written_;
  std::size_t position_ = 0;
  bool open_ = true;
};

}  // namespace quorix::fuzzing
