// The POSIX side of the platform layer: the file services and the local date.
#include <ctime>

#include "common/clock.h"
#include "common/native_file_system.h"
#include "common/posix_file_system.h"

namespace quorix {

std::unique_ptr<FileSystem> MakePlatformFileSystem(DriveTable drives) {
  return std::make_unique<PosixFileSystem>(std::move(drives));
}

CalendarDate LocalDateToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return CalendarDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace quorix
