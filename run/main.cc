// quorix: writes the BBS's bulletins from the host's files.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "files/clock.h"
#include "files/held_effects.h"
#include "files/native_file_system.h"
#include "text/status.h"
#include "text/text.h"
#include "run/run_sequence.h"
#include "screen/backends.h"
#include "screen/console.h"
#include "screen/run_log.h"
#include "work/malloc_arenas.h"

int main(int argc, char** argv) {
  quorix::BoundMallocArenas();  // before any thread starts
  quorix::PrepareStandardStreams();
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  try {
    // The command line takes the options and the settings file; the log's
    // detail comes from the environment.
    const char* log_setting = std::getenv("QUORIX_LOG");
    const std::optional<quorix::LogDetail> detail = quorix::ParseLogDetail(log_setting);
    if (!detail) {
      std::fprintf(stderr, "quorix: warning: QUORIX_LOG=%s is not known (trace or concise); the log is concise\n",
                   quorix::SafeHostText(log_setting).c_str());
    }
    const quorix::CommandLine command = quorix::ParseCommandLine(arguments);
    // The version lines alone, before any screen is set up.
    if (command.version) {
      std::fputs(quorix::VersionText().c_str(), stdout);
      return std::fflush(stdout) == 0 ? static_cast<int>(quorix::kExitNormal) : static_cast<int>(quorix::kScreenWriteFailed);
    }
    // A dry run's account is its log, on a terminal too.
    const bool dry_run = command.dry_run;
    quorix::ConsoleOutput output =
        dry_run ? quorix::ConsoleOutput{quorix::MakePlainLogBackend(stdout, detail.value_or(quorix::LogDetail::kConcise)),
                                        false}
                : quorix::ChooseConsoleOutput(stdout, detail.value_or(quorix::LogDetail::kConcise));
    // Bulletins are flushed to the disk off the run's path; the screen, the
    // log and the file writes that follow one wait for it in order.
    quorix::HeldEffects held;
    quorix::NativeFileSystem files;
    files.HoldEffectsIn(&held);
    quorix::Console console(quorix::HoldBehindFlushes(std::move(output.backend), held));
    // After the console, whose terminal back end sets its own handlers.
    quorix::RemoveUnfinishedFilesOnSignals();
    quorix::FileStampClock clock(files);
    quorix::RunLog log(clock, quorix::RunLogStreams{.lines = output.window ? nullptr : stdout,
                                                    .warnings = stderr,
                                                    .hold_warnings = output.window,
                                                    .held = &held});
    quorix::Platform platform{files, console, clock, stderr, &log, &held};
    return quorix::RunQuorix(arguments, platform);
  } catch (const std::bad_alloc&) {
    quorix::RestoreTerminalState();
    const quorix::DosError error = quorix::MakeDosError(quorix::kHeapAllocationFailed, "", "");
    std::fprintf(stderr, "quorix: %s\n", error.Describe().c_str());
    return quorix::kHeapAllocationFailed;
  }
}
