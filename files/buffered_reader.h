// Sequential reading of a file in large blocks, for one pass over a log or a
// record file.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "files/file_system.h"

namespace quorix {

class BufferedReader {
 public:
  explicit BufferedReader(File& file, std::size_t block_size = 1 << 20)
      : file_(file), buffer_(block_size) {}

  // Reads up to out.size() bytes; fewer only at the end of the file.
  Result<std::size_t> Read(std::span<std::byte> out);
  // Skips up to `count` bytes; gives how many were skipped.
  Result<std::size_t> Skip(std::size_t count);
  // The next byte without taking it; nothing at the end of the file.
  Result<int> Peek();  // -1 at the end
  Result<int> Get();   // -1 at the end

  // The bytes buffered and not yet taken, reading the next block when none
  // are left; empty only at the end of the file. For scanning in place.
  Result<std::span<const std::byte>> Available();
  // The bytes buffered and not yet taken, without reading: the inline check
  // of a scan that calls Available only when this is empty.
  std::span<const std::byte> Buffered() const {
    return std::span<const std::byte>(buffer_.data() + position_, filled_ - position_);
  }
  // The next `count` bytes in one piece (fewer only at the end of the file),
  // not yet taken: what is left of the block moves to the front of the buffer
  // and the rest is read after it. Valid until the next call; for reading
  // records in place.
  Result<std::span<const std::byte>> Ahead(std::size_t count);
  // Takes `count` (at most as many as Available or Ahead gave) of those bytes.
  void Consume(std::size_t count) { position_ += std::min(count, filled_ - position_); }

 private:
  Status Fill();

  File& file_;
  std::vector<std::byte> buffer_;
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool at_end_ = false;
};

}  // namespace quorix
