// The local wall-clock time for the log, and its ISO 8601 text.
#pragma once

#include <string>

namespace quorix {

struct LocalTimestamp {
  int year = 1980;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int utc_offset_minutes = 0;  // east of UTC is positive
};

// The system's local time now, with its offset from UTC.
LocalTimestamp LocalTimeNow();

// TZ when it is set and not empty, else the local zone's abbreviation
// (strftime's %Z); empty when the C library cannot tell.
std::string LocalTimeZoneName();

// "2026-12-22T06:00:00+01:00".
std::string FormatIso8601(const LocalTimestamp& time);

}  // namespace quorix
