// The POSIX side of the site's system calls.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/posix_calls.h"
#include "tools/site_platform.h"

namespace quorix::tools {

Result<std::time_t> ModifiedTime(const std::string& host_path) {
  struct stat status {};
  // Any failure of stat comes back as kFileNotFound, a refused permission too; the text for errno
  // keeps the actual cause.
  if (g_posix_calls.stat(host_path.c_str(), &status) != 0) {
    return MakeDosError(kFileNotFound, "reading the date of", host_path, std::strerror(errno));
  }
  return status.st_mtime;
}

std::tm LocalTime(std::time_t time) {
  std::tm local{};
  // A failed conversion gives a zeroed tm, whose day of the month, 0, no real date has.
  if (::localtime_r(&time, &local) == nullptr) return std::tm{};
  return local;
}

unsigned long ProcessId() { return static_cast<unsigned long>(::getpid()); }

}  // namespace quorix::tools
