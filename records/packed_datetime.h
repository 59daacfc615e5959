// Packed date-times in the DOS file-time layout: date in the high 16 bits
// ((year - 1980) * 512 + month * 32 + day), time of day in the low 16 bits
// (hour * 2048 + minute * 32 + seconds / 2). 0 means "no time". Ordered as
// unsigned 32-bit numbers.
#pragma once

#include <cstdint>

namespace quorix {

using PackedDateTime = std::uint32_t;

// Each half is formed in 16-bit arithmetic from the parts as given, without
// range checks, as the host's own packing does.
PackedDateTime PackDateTime(int year, int month, int day, int hour, int minute, int second);

struct DateTimeParts {
  int year = 1980;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

DateTimeParts UnpackDateTime(PackedDateTime value);

// The calendar date of the local system clock.
struct CalendarDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

}  // namespace quorix
