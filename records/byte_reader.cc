/*
 * Turns byte spans into strings and stores numbers and strings back into them. The reads shorten a
 * result to the bytes present and set the overrun mark, while the writers check room for
 * everything they will store before storing the first byte.
 */
#include "records/byte_reader.h"

#include <algorithm>

#include "text/precondition.h"

namespace quorix {

std::string_view ByteReader::PStringView(std::size_t offset, std::size_t capacity) const {
  if (!Has(offset, 1)) return {};
  // Clamping to the capacity is not an overrun: a length byte of 40 with capacity 30 asks for 30
  // characters.
  std::size_t length = std::min<std::size_t>(static_cast<std::uint8_t>(bytes_[offset]), capacity);
  // Has found the length byte, so this cannot wrap; offset 6 in 10 bytes leaves 3.
  const std::size_t available = bytes_.size() - offset - 1;
  if (length > available) {
    overrun_ = true;
    length = available;
  }
  return {reinterpret_cast<const char*>(bytes_.data() + offset + 1), length};
}

std::string_view ByteReader::Bytes(std::size_t offset, std::size_t count) const {
  if (offset > bytes_.size()) {
    overrun_ = true;
    return {};
  }
  // Comparing with the remainder avoids overflow in offset + count. An offset exactly at the end
  // overruns only when count is above 0.
  if (count > bytes_.size() - offset) {
    overrun_ = true;
    count = bytes_.size() - offset;
  }
  return {reinterpret_cast<const char*>(bytes_.data() + offset), count};
}

namespace {
void CheckRoom(std::span<std::byte> bytes, std::size_t offset, std::size_t count) {
  if (offset > bytes.size() || count > bytes.size() - offset) {
    PreconditionFailed("a record field written beyond the end of its record");
  }
}
}  // namespace

void PutU16(std::span<std::byte> bytes, std::size_t offset, std::uint16_t value) {
  CheckRoom(bytes, offset, 2);
  bytes[offset] = static_cast<std::byte>(value & 0xFF);
  bytes[offset + 1] = static_cast<std::byte>(value >> 8);
}

void PutU32(std::span<std::byte> bytes, std::size_t offset, std::uint32_t value) {
  CheckRoom(bytes, offset, 4);
  // Low byte first: 0x01020304 is stored as 04 03 02 01.
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::byte>((value >> (8 * i)) & 0xFF);
}

void PutPString(std::span<std::byte> bytes, std::size_t offset, std::size_t capacity,
                std::string_view text) {
  const std::size_t length = std::min(text.size(), capacity);
  // Only the characters stored need room, not the full capacity.
  CheckRoom(bytes, offset, 1 + length);
  bytes[offset] = static_cast<std::byte>(length);
  for (std::size_t i = 0; i < length; ++i) bytes[offset + 1 + i] = static_cast<std::byte>(text[i]);
}

}  // namespace quorix
