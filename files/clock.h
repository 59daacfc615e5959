// The clock, kept behind an interface so the reports run with a fixed time in
// tests.
#pragma once

#include <chrono>
#include <string>
#include <utility>

#include "files/file_system.h"
#include "files/local_time.h"
#include "records/packed_datetime.h"

namespace quorix {

class Clock {
 public:
  virtual ~Clock() = default;
  // The current date and time as the file system stamps a new file (local
  // time, two-second steps).
  virtual Result<PackedDateTime> CurrentDateTime() = 0;
  // Today's local date.
  virtual CalendarDate SystemDate() = 0;
  // The local date and time now, for the log's time stamps.
  virtual LocalTimestamp LocalNow() = 0;
  // A steady reading for durations: only differences between two mean anything.
  virtual std::chrono::milliseconds SteadyNow() = 0;
  // The local time zone's name: TZ when set, else the zone's abbreviation.
  virtual std::string TimeZoneName() = 0;
};

// Takes the time from the stamp of a scratch file "Quorix.Tmp" created in the
// current directory (and deleted again; one already gone is no error), and the
// date from the local clock.
class FileStampClock : public Clock {
 public:
  explicit FileStampClock(FileSystem& files) : files_(files) {}
  Result<PackedDateTime> CurrentDateTime() override;
  CalendarDate SystemDate() override;
  LocalTimestamp LocalNow() override { return LocalTimeNow(); }
  std::chrono::milliseconds SteadyNow() override;
  std::string TimeZoneName() override { return LocalTimeZoneName(); }

 private:
  FileSystem& files_;
};

// Today's date on the system's local clock; defined by the platform's side.
CalendarDate LocalDateToday();

// Stands still, except that each steady reading can move on by a fixed step,
// so that durations in tests are known.
class FixedClock : public Clock {
 public:
  FixedClock(PackedDateTime now, CalendarDate today) : now_(now), today_(today) {}
  Result<PackedDateTime> CurrentDateTime() override { return now_; }
  CalendarDate SystemDate() override { return today_; }
  // The packed time as local time at the zone's offset (UTC unless set), or
  // the date at midnight when it is 0.
  LocalTimestamp LocalNow() override;
  std::string TimeZoneName() override { return zone_name_; }
  void set_zone(int utc_offset_minutes, std::string name) {
    utc_offset_minutes_ = utc_offset_minutes;
    zone_name_ = std::move(name);
  }
  std::chrono::milliseconds SteadyNow() override {
    steady_ += step_;
    return steady_;
  }
  void set_steady_step(std::chrono::milliseconds step) { step_ = step; }

 private:
  PackedDateTime now_;
  CalendarDate today_;
  std::chrono::milliseconds steady_{0};
  std::chrono::milliseconds step_{0};
  int utc_offset_minutes_ = 0;
  std::string zone_name_ = "UTC";
};

}  // namespace quorix
