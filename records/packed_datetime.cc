/*
 * Converts between separate date and time parts and one 32-bit value by packing and unpacking bit
 * fields.
 */
#include "records/packed_datetime.h"

namespace quorix {

PackedDateTime PackDateTime(int year, int month, int day, int hour, int minute, int second) {
  // 15 March 1995 gives 15 * 512 + 3 * 32 + 15 = 7791. The cast keeps 16 bits, so year 2108 wraps
  // to the bits of 1980.
  const auto date = static_cast<std::uint16_t>(static_cast<unsigned>(year - 1980) * 512u +
                                               static_cast<unsigned>(month) * 32u +
                                               static_cast<unsigned>(day));
  const auto time = static_cast<std::uint16_t>(static_cast<unsigned>(hour) * 2048u +
                                               static_cast<unsigned>(minute) * 32u +
                                               static_cast<unsigned>(second) / 2u);
  return (static_cast<std::uint32_t>(date) << 16) | time;
}

// Nothing is validated: 0 comes back as year 1980 with month and day 0.
DateTimeParts UnpackDateTime(PackedDateTime value) {
  const std::uint32_t date = value >> 16;
  const std::uint32_t time = value & 0xFFFF;
  DateTimeParts parts;
  parts.year = 1980 + static_cast<int>(date >> 9);
  parts.month = static_cast<int>((date >> 5) & 0x0F);
  parts.day = static_cast<int>(date & 0x1F);
  parts.hour = static_cast<int>(time >> 11);
  parts.minute = static_cast<int>((time >> 5) & 0x3F);
  // Seconds come back even: 31 was packed as 15 and returns as 30.
  parts.second = static_cast<int>((time & 0x1F) * 2);
  return parts;
}

}  // namespace quorix
