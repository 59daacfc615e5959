// The Windows side of the platform layer: the file services and the local date.
#include <windows.h>

#include "files/clock.h"
#include "files/native_file_system.h"
#include "files/win32_file_system.h"

namespace quorix {

std::unique_ptr<FileSystem> MakePlatformFileSystem(DriveTable drives) {
  return std::make_unique<Win32FileSystem>(std::move(drives));
}

void RemoveUnfinishedFilesOnSignals() {}

CalendarDate LocalDateToday() {
  SYSTEMTIME local;
  ::GetLocalTime(&local);
  return CalendarDate{local.wYear, local.wMonth, local.wDay};
}

}  // namespace quorix
