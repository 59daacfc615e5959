/*
 * Serves a file's bytes in order from one block held in memory. Fill reads a new block once the
 * old one is used up; Ahead does its own reading, because it must keep the bytes not yet taken.
 * They share position_ and filled_, which bound the untaken bytes, and at_end_, after which the
 * file is not read again.
 */
#include "files/buffered_reader.h"

#include <algorithm>
#include <cstring>

namespace quorix {

Status BufferedReader::Fill() {
  if (position_ < filled_ || at_end_) return Status::Ok();
  QX_ASSIGN_OR_RETURN(std::size_t got, file_.Read(buffer_));
  // Moved only after the read has succeeded: a failed one leaves nothing untaken, so old bytes are
  // not given out twice.
  position_ = 0;
  filled_ = got;
  if (got == 0) at_end_ = true;
  return Status::Ok();
}

Result<std::size_t> BufferedReader::Read(std::span<std::byte> out) {
  std::size_t total = 0;
  while (total < out.size()) {
    QX_TRY(Fill());
    if (position_ >= filled_) break;
    const std::size_t take = std::min(out.size() - total, filled_ - position_);
    std::memcpy(out.data() + total, buffer_.data() + position_, take);
    position_ += take;
    total += take;
  }
  return total;
}

Result<std::size_t> BufferedReader::Skip(std::size_t count) {
  std::size_t total = 0;
  while (total < count) {
    QX_TRY(Fill());
    if (position_ >= filled_) break;
    const std::size_t take = std::min(count - total, filled_ - position_);
    position_ += take;
    total += take;
  }
  return total;
}

Result<std::span<const std::byte>> BufferedReader::Available() {
  QX_TRY(Fill());
  return std::span<const std::byte>(buffer_.data() + position_, filled_ - position_);
}

Result<std::span<const std::byte>> BufferedReader::Ahead(std::size_t count) {
  if (filled_ - position_ < count && !at_end_) {
    const std::size_t kept = filled_ - position_;
    if (buffer_.size() < count) buffer_.resize(count);
    // `kept` is below `count` and the buffer holds at least `count`, so the read has room; the
    // ranges may overlap, hence memmove.
    std::memmove(buffer_.data(), buffer_.data() + position_, kept);
    position_ = 0;
    filled_ = kept;
    QX_ASSIGN_OR_RETURN(const std::size_t got, file_.Read(std::span<std::byte>(buffer_).subspan(kept)));
    filled_ += got;
    if (filled_ - position_ < count) at_end_ = true;  // a read gives fewer bytes only at the end
  }
  return std::span<const std::byte>(buffer_.data() + position_, std::min(count, filled_ - position_));
}

Result<int> BufferedReader::Peek() {
  QX_TRY(Fill());
  if (position_ >= filled_) return -1;
  // Through unsigned char a byte FFh gives 255, not the -1 of the end.
  return static_cast<int>(static_cast<unsigned char>(buffer_[position_]));
}

Result<int> BufferedReader::Get() {
  QX_ASSIGN_OR_RETURN(int c, Peek());
  if (c >= 0) ++position_;
  return c;
}

}  // namespace quorix
