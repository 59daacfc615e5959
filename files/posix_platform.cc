// The POSIX side of the platform layer: the file services and the local date.
#include <csignal>
#include <ctime>

#include "files/clock.h"
#include "files/native_file_system.h"
#include "files/posix_file_system.h"

namespace quorix {

std::unique_ptr<FileSystem> MakePlatformFileSystem(DriveTable drives) {
  return std::make_unique<PosixFileSystem>(std::move(drives));
}

namespace {

constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};
// The handler each signal had before, by signal number.
void (*g_previous_handlers[NSIG])(int) = {};

extern "C" void RemoveUnfinishedFilesThenEnd(int signal_number) {
  DiscardUnfinishedReplacements();
  void (*previous)(int) = g_previous_handlers[signal_number];
  if (previous != SIG_DFL && previous != SIG_IGN && previous != SIG_ERR && previous != nullptr) {
    previous(signal_number);  // the console's: restores the terminal and ends the program
  }
  (void)std::signal(signal_number, SIG_DFL);
  (void)std::raise(signal_number);
}

}  // namespace

void RemoveUnfinishedFilesOnSignals() {
  for (const int signal_number : kCleanedSignals) {
    void (*previous)(int) = std::signal(signal_number, RemoveUnfinishedFilesThenEnd);
    if (previous == SIG_IGN) (void)std::signal(signal_number, SIG_IGN);  // nohup's hang-up stays ignored
    g_previous_handlers[signal_number] = previous;
  }
}

CalendarDate LocalDateToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return CalendarDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace quorix
