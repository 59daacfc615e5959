// quorix: writes the BBS's bulletins from the host's files.
#include <csignal>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/posix_file_system.h"
#include "common/status.h"
#include "run/run_sequence.h"
#include "screen/backends.h"
#include "screen/console.h"

int main(int argc, char** argv) {
  // A closed pipe on standard output is a failed screen write (160), not a signal.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  try {
    quorix::PosixFileSystem files;
    quorix::Console console(quorix::MakeBackendFor(stdout));
    quorix::FileStampClock clock(files);
    quorix::Platform platform{files, console, clock, stderr};
    return quorix::RunQuorix(arguments, platform);
  } catch (const std::bad_alloc&) {
    quorix::RestoreTerminalState();
    const quorix::DosError error = quorix::MakeDosError(quorix::kHeapAllocationFailed, "", "");
    std::fprintf(stderr, "quorix: %s\n", error.Describe().c_str());
    return quorix::kHeapAllocationFailed;
  }
}
