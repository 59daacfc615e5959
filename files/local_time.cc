/*
 * Takes the C library's local time apart into plain numbers and writes such numbers as ISO 8601
 * text. The offset is kept as signed minutes, parsed from strftime's text and split into hours and
 * minutes again for output. When the library gives no local time, the result is a default
 * timestamp or an empty name, not an error.
 */
#include "files/local_time.h"

#include <cstdlib>
#include <ctime>

#include "text/text.h"

namespace quorix {

LocalTimestamp LocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  // The program has one thread: the C library's own buffer is safe here.
  const std::tm* local = std::localtime(&now);
  if (local == nullptr) return LocalTimestamp{};
  LocalTimestamp time{local->tm_year + 1900, local->tm_mon + 1, local->tm_mday,
                      local->tm_hour,        local->tm_min,     local->tm_sec, 0};
  // "%z" gives the offset as +hhmm; a C library that cannot tell leaves it empty.
  char offset[16] = {};
  if (std::strftime(offset, sizeof offset, "%z", local) == 5 && (offset[0] == '+' || offset[0] == '-')) {
    const int hours = (offset[1] - '0') * 10 + (offset[2] - '0');
    const int minutes = (offset[3] - '0') * 10 + (offset[4] - '0');
    // "-0330" gives 3 hours and 30 minutes, so -210.
    time.utc_offset_minutes = (offset[0] == '-' ? -1 : 1) * (hours * 60 + minutes);
  }
  return time;
}

std::string LocalTimeZoneName() {
  if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') return tz;
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  if (local == nullptr) return {};
  char name[64] = {};
  const std::size_t length = std::strftime(name, sizeof name, "%Z", local);
  // strftime gives 0 when the name does not fit, and the result is then empty.
  return std::string(name, length);
}

std::string FormatIso8601(const LocalTimestamp& time) {
  // The sign is written apart from the digits, since -30 minutes has 0 whole hours and must still
  // come out as "-00:30".
  const int offset = std::abs(time.utc_offset_minutes);
  return ZeroPadded(static_cast<std::uint64_t>(time.year), 4) + "-" +
         ZeroPadded(static_cast<std::uint64_t>(time.month), 2) + "-" +
         ZeroPadded(static_cast<std::uint64_t>(time.day), 2) + "T" +
         ZeroPadded(static_cast<std::uint64_t>(time.hour), 2) + ":" +
         ZeroPadded(static_cast<std::uint64_t>(time.minute), 2) + ":" +
         ZeroPadded(static_cast<std::uint64_t>(time.second), 2) +
         (time.utc_offset_minutes < 0 ? "-" : "+") + ZeroPadded(static_cast<std::uint64_t>(offset / 60), 2) +
         ":" + ZeroPadded(static_cast<std::uint64_t>(offset % 60), 2);
}

}  // namespace quorix
