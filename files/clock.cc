/*
 * Gives the time from two sources: one clock has the file system stamp a scratch file, the other
 * unpacks a preset packed time. Durations come from the steady clock, which a change of the system
 * time does not disturb.
 */
#include "files/clock.h"

#include <memory>

namespace quorix {

namespace {
constexpr const char* kScratchFile = "Quorix.Tmp";
}

Result<PackedDateTime> FileStampClock::CurrentDateTime() {
  QX_ASSIGN_OR_RETURN(std::unique_ptr<File> file, files_.Create(kScratchFile));
  QX_ASSIGN_OR_RETURN(PackedDateTime stamp, file->TimeStamp());
  // Closed before the delete, since Windows can refuse to delete a file that is still open.
  QX_TRY(file->Close());
  // Another run in the same directory may have deleted it first.
  const Status deleted = files_.Delete(kScratchFile);
  if (!deleted.ok() && deleted.error().code != kFileNotFound) return deleted.error();
  return stamp;
}

CalendarDate FileStampClock::SystemDate() { return LocalDateToday(); }

std::chrono::milliseconds FileStampClock::SteadyNow() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

LocalTimestamp FixedClock::LocalNow() {
  if (now_ == 0) return LocalTimestamp{today_.year, today_.month, today_.day, 0, 0, 0, utc_offset_minutes_};
  const DateTimeParts parts = UnpackDateTime(now_);
  return LocalTimestamp{parts.year, parts.month, parts.day, parts.hour, parts.minute, parts.second,
                        utc_offset_minutes_};
}

}  // namespace quorix
