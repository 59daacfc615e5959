// The clock, kept behind an interface so the reports run with a fixed time in
// tests.
#pragma once

#include "common/file_system.h"
#include "common/packed_datetime.h"

namespace quorix {

class Clock {
 public:
  virtual ~Clock() = default;
  // The current date and time as the file system stamps a new file (local
  // time, two-second steps).
  virtual Result<PackedDateTime> CurrentDateTime() = 0;
  // Today's local date.
  virtual CalendarDate SystemDate() = 0;
};

// Takes the time from the stamp of a scratch file "Quorix.Tmp" created in the
// current directory (and deleted again), and the date from the local clock.
class FileStampClock : public Clock {
 public:
  explicit FileStampClock(FileSystem& files) : files_(files) {}
  Result<PackedDateTime> CurrentDateTime() override;
  CalendarDate SystemDate() override;

 private:
  FileSystem& files_;
};

class FixedClock : public Clock {
 public:
  FixedClock(PackedDateTime now, CalendarDate today) : now_(now), today_(today) {}
  Result<PackedDateTime> CurrentDateTime() override { return now_; }
  CalendarDate SystemDate() override { return today_; }

 private:
  PackedDateTime now_;
  CalendarDate today_;
};

}  // namespace quorix
