// The Windows side of the site's system calls.
#include <windows.h>

#include <string>

#include "tools/site_platform.h"

namespace quorix::tools {

Result<std::time_t> ModifiedTime(const std::string& host_path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExA(host_path.c_str(), GetFileExInfoStandard, &data)) {
    return MakeDosError(kFileNotFound, "reading the date of", host_path,
                        "system error " + std::to_string(::GetLastError()));
  }
  // A FILETIME counts 100 ns steps from 1601-01-01.
  constexpr unsigned long long kStepsTo1970 = 116444736000000000ULL;
  // The cast comes before the shift because the high half is only 32 bits wide.
  const unsigned long long steps =
      (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
  // An earlier date gives 0; the unsigned subtraction below would wrap to a huge number.
  if (steps < kStepsTo1970) return std::time_t{0};
  // Whole seconds: 15,999,999 steps past 1970 give 1.
  return static_cast<std::time_t>((steps - kStepsTo1970) / 10000000ULL);
}

std::tm LocalTime(std::time_t time) {
  std::tm local{};
  // A fresh zeroed value is returned because a failed localtime_s may have written to local.
  if (::localtime_s(&local, &time) != 0) return std::tm{};
  return local;
}

unsigned long ProcessId() { return ::GetCurrentProcessId(); }

}  // namespace quorix::tools
