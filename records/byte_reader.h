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

  // Defined here so that a scan over a million records pays a compare per
  // field, not a call.
  std::uint8_t U8(std::size_t offset) const {
    return Has(offset, 1) ? static_cast<std::uint8_t>(bytes_[offset]) : 0;
  }
  std::uint16_t U16(std::size_t offset) const {
    if (!Has(offset, 2)) return 0;
    return static_cast<std::uint16_t>(static_cast<unsigned>(bytes_[offset]) |
                                      (static_cast<unsigned>(bytes_[offset + 1]) << 8));
  }
  std::int16_t S16(std::size_t offset) const { return static_cast<std::int16_t>(U16(offset)); }
  std::uint32_t U32(std::size_t offset) const {
    if (!Has(offset, 4)) return 0;
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<std::uint32_t>(bytes_[offset + i]);
    return value;
  }
  std::int32_t S32(std::size_t offset) const { return static_cast<std::int32_t>(U32(offset)); }

  // A length-prefixed string whose field holds `capacity` characters after its
  // length byte. A length byte above the capacity is clamped to it (the reader
  // takes at most `capacity` characters); bytes missing at the end of the span
  // are left out.
  std::string PString(std::size_t offset, std::size_t capacity) const {
    return std::string(PStringView(offset, capacity));
  }
  // The same characters in place, valid while the bytes are.
  std::string_view PStringView(std::size_t offset, std::size_t capacity) const;

  // `count` raw bytes; missing bytes at the end are left out.
  std::string_view Bytes(std::size_t offset, std::size_t count) const;

 private:
  bool Has(std::size_t offset, std::size_t count) const {
    if (offset <= bytes_.size() && count <= bytes_.size() - offset) return true;
    overrun_ = true;
    return false;
  }

  std::span<const std::byte> bytes_;
  mutable bool overrun_ = false;
};

// Little-endian writers for records of a layout fixed in the code: the
// encoders of the records the program writes back, the tools and the test
// fixtures. Offsets and capacities are constants of a layout, never taken
// from a file, so a field that does not fit in `bytes` is a fault in the
// program: it fails a precondition (text/precondition.h) rather than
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
