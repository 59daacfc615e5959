// A read-only file over bytes in memory that reads at offsets, so that
// workers can read it side by side; a read that covers the failing byte, if
// one is given, fails with error 100.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "files/file_system.h"

namespace quorix::testing {

class BytesFile final : public File {
 public:
  BytesFile(std::string name, std::string_view bytes, std::optional<std::uint64_t> failing_byte = std::nullopt)
      : File(std::move(name)), bytes_(bytes), failing_byte_(failing_byte) {}

  Result<std::size_t> Read(std::span<std::byte> buffer) override {
    Result<std::size_t> got = ReadAt(position_, buffer);
    if (got.ok()) position_ += got.value();
    return got;
  }
  bool ReadsAtOffsets() const override { return true; }
  Result<std::size_t> ReadAt(std::uint64_t offset, std::span<std::byte> buffer) override {
    if (failing_byte_ && *failing_byte_ < bytes_.size() && offset <= *failing_byte_ &&
        *failing_byte_ < offset + buffer.size()) {
      return MakeDosError(kReadBeyondEnd, "reading", name());
    }
    if (offset >= bytes_.size()) return std::size_t{0};
    const std::size_t count = std::min<std::size_t>(buffer.size(), bytes_.size() - offset);
    std::copy_n(reinterpret_cast<const std::byte*>(bytes_.data()) + offset, count, buffer.begin());
    return count;
  }
  Status Write(std::span<const std::byte>) override { return MakeDosError(kAccessDenied, "writing", name()); }
  Status Seek(std::uint64_t offset) override {
    position_ = offset;
    return Status::Ok();
  }
  Result<std::uint64_t> Size() override { return std::uint64_t{bytes_.size()}; }
  Result<PackedDateTime> TimeStamp() override { return PackedDateTime{}; }
  Status Close() override { return Status::Ok(); }

 private:
  std::string_view bytes_;
  std::optional<std::uint64_t> failing_byte_;
  std::uint64_t position_ = 0;
};

}  // namespace quorix::testing
