// The bytes of one block of a file, read by a pass: made without clearing
// them, as the read writes them before they are used, and kept for the next
// block so that a pass allocates only while it starts.
#pragma once

#include <cstddef>
#include <memory>
#include <span>

namespace quorix {

class BlockBytes {
 public:
  // Room for `size` bytes, their contents unset until read into.
  std::span<std::byte> Sized(std::size_t size) {
    if (size > capacity_) {
      data_ = std::make_unique_for_overwrite<std::byte[]>(size);
      capacity_ = size;
    }
    size_ = size;
    return {data_.get(), size_};
  }
  std::span<const std::byte> bytes() const { return {data_.get(), size_}; }

 private:
  std::unique_ptr<std::byte[]> data_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

}  // namespace quorix
