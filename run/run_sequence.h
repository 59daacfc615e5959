// The main sequence: command line, settings, host configuration, progress
// window, the three report generators in their fixed order, closing screen.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "files/clock.h"
#include "files/file_system.h"
#include "screen/console.h"
#include "screen/run_log.h"
#include "work/workers.h"

namespace quorix {

enum ExitCode : int {
  kExitNormal = 0,
  kExitUsage = 1,
  // Otherwise the DOS number of the failed operation.
};

inline constexpr std::string_view kClosingLine = "   Thank you for Using Quorix - a sysop's companion from the Quorix Team";

class HeldEffects;

struct Platform {
  FileSystem& files;
  Console& console;
  Clock& clock;
  std::FILE* errors;  // where the run-time error exit writes its one line
  RunLog* log = nullptr;  // the run's log; none: the run keeps no log
  // What the run lets others see, held behind bulletins being flushed; none:
  // each bulletin is flushed as it is closed and nothing waits.
  HeldEffects* held = nullptr;
  // How the run shares out its work; unset: a worker per usable core, none
  // on a single core.
  std::optional<WorkTuning> work{};
};

// What run control makes of the command line (without the program's own path).
struct CommandLine {
  bool usage = false;         // the usage screen is due
  std::string usage_reason;   // why the command line was refused, for standard error; empty: none to give
  bool help = false;          // --help: the usage screen, exit 0
  bool version = false;       // --version, -V: the version lines, exit 0
  bool dry_run = false;       // --dry-run: the whole run, nothing committed
  std::string history_dir;    // --history DIR: the run's record is kept there (host path); empty: none
  std::string settings_path;  // as used: cut to 67 and upper-cased when given
  std::string typed_path;     // as typed, cut to 67: what messages show
  std::string shown_name;     // name and extension, for the title box
};

CommandLine ParseCommandLine(const std::vector<std::string>& given);

// "quorix 4.0" and a line on the build, for --version.
std::string VersionText();

// Runs the whole program; gives the exit code.
int RunQuorix(const std::vector<std::string>& arguments, Platform& platform);

}  // namespace quorix
