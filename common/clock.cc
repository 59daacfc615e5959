/*
 * Gets the time through four file steps, any of which can end the call with its error, while the
 * date comes straight from the system clock.
 */
#include "common/clock.h"

#include <ctime>
#include <memory>

namespace quorix {

namespace {
constexpr const char* kScratchFile = "Quorix.Tmp";
}

Result<PackedDateTime> FileStampClock::CurrentDateTime() {
  QX_ASSIGN_OR_RETURN(std::unique_ptr<File> file, files_.Create(kScratchFile));
  QX_ASSIGN_OR_RETURN(PackedDateTime stamp, file->TimeStamp());
  QX_TRY(file->Close());
  QX_TRY(files_.Delete(kScratchFile));
  return stamp;
}

CalendarDate FileStampClock::SystemDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm counts years from 1900 and months from 0.
  return CalendarDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace quorix
