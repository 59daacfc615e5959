// The one reader of binary records: little-endian fields at offsets inside a
// span, every access checked against what the span holds. A read outside the
// span yields zero (or an empty string) and marks the reader as overrun, so a
// short or malformed record can never lead to a read outside its buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quorix {

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::byte> bytes) : bytes_(bytes) {}
  ByteReader(const void* data, std::size_t size)
      : bytes_(static_cast<const std::byte*>(data), size) {}

  std::size_t size() const { return bytes_.size(); }
  // True once any access reached beyond the end of the bytes.
  bool overrun() const { return overrun_; }

  std::uint8_t U8(std::size_t offset) const;
  std::uint16_t U16(std::size_t offset) const;
  std::int16_t S16(std::size_t offset) const;
  std::uint32_t U32(std::size_t offset) const;
  std::int32_t S32(std::size_t offset) const;

  // A length-prefixed string whose field holds `capacity` characters after its
  // length byte. A length byte above the capacity is clamped to it (the reader
  // takes at most `capacity` characters); bytes missing at the end of the span
  // are left out.
  std::string PString(std::size_t offset, std::size_t capacity) const;

  // `count` raw bytes; missing bytes at the end are left out.
  std::string_view Bytes(std::size_t offset, std::size_t count) const;

 private:
  bool Has(std::size_t offset, std::size_t count) const;

  std::span<const std::byte> bytes_;
  mutable bool overrun_ = false;
};

// Little-endian writers for records of a layout fixed in the code: the
// encoders of the records the program writes back, the tools and the test
// fixtures. Offsets and capacities are constants of a layout, never taken
// from a file, so a field that does not fit in `bytes` is a fault in the
// program: it fails a precondition (common/precondition.h) rather than
// returning a status that no caller could act on.
void PutU16(std::span<std::byte> bytes, std::size_t offset, std::uint16_t value);
void PutU32(std::span<std::byte> bytes, std::size_t offset, std::uint32_t value);
inline void PutS32(std::span<std::byte> bytes, std::size_t offset, std::int32_t value) {
  PutU32(bytes, offset, static_cast<std::uint32_t>(value));
}
// Stores a length byte and the first `capacity` characters of text; the rest
// of the field is left as it was.
void PutPString(std::span<std::byte> bytes, std::size_t offset, std::size_t capacity,
                std::string_view text);

}  // namespace quorix
