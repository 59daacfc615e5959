// Benchmarks: the whole quorix run and each report generator on the sample
// BBS of each size. Every iteration starts from the sample's own settings
// file, since a run writes the node statistics back into it.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "activity/activity_run.h"
#include "catalogue/catalogue_run.h"
#include "files/clock.h"
#include "files/posix_file_system.h"
#include "host/host_config.h"
#include "screen/console.h"
#include "screen/report_services.h"
#include "settings/settings_record.h"
#include "tools/atomic_file.h"
#include "tools/sample_bbs.h"
#include "tools/tool_error.h"
#include "users/user_rankings.h"
#include "tests/support/test_workers.h"

namespace {

using quorix::tools::SampleSize;

// Indexed by the numeric value of SampleSize, which RegisterAll casts from 0 to 3, so the order
// here must follow the enumerators.
constexpr const char* kSizeNames[] = {"small", "medium", "large", "huge"};

// The environment variable wins over the path compiled in under the same name; set but empty, it
// counts as unset.
std::string SamplesRoot() {
  const char* chosen = std::getenv("QUORIX_BENCH_SAMPLES");
  return chosen != nullptr && *chosen != '\0' ? chosen : QUORIX_BENCH_SAMPLES;
}

// The sample of a size, written on first use; gives its directory or "" after an error.
std::string Sample(SampleSize size) {
  const std::string dir = SamplesRoot() + "/" + kSizeNames[static_cast<int>(size)];
  const std::string complete = dir + "/.complete";
  const std::string pristine = dir + "/QUORIXNT.CFG.pristine";
  // The marker is written last, so a sample whose writing broke off has none and is written again.
  // Once it exists the sample is reused as it stands.
  if (!std::filesystem::exists(complete)) {
    const auto written = quorix::tools::WriteSampleBbs(dir, 1, size);
    if (!written.ok()) {
      std::fprintf(stderr, "%s\n", quorix::tools::Describe(written.error()).c_str());
      return "";
    }
    // Copied before the marker is written and before a benchmark runs on the sample, so it holds
    // the settings as first written; RestoreSettings depends on it.
    std::filesystem::copy_file(dir + "/QUORIXNT.CFG", pristine, std::filesystem::copy_options::overwrite_existing);
    std::ofstream(complete) << "1\n";
  }
  return dir;
}

void RestoreSettings(const std::string& dir) {
  std::filesystem::copy_file(dir + "/QUORIXNT.CFG.pristine", dir + "/QUORIXNT.CFG",
                             std::filesystem::copy_options::overwrite_existing);
}

void BM_QuorixProgram(benchmark::State& state, SampleSize size) {
  const std::string dir = Sample(size);
  if (dir.empty()) return state.SkipWithError("cannot write the sample");
  // The shell changes directory for the child alone, and a failed cd gives a non-zero status. Each
  // iteration overwrites run.log, so after a failure it holds the failing run's output.
  const std::string command = "cd '" + dir + "' && '" QUORIX_PROGRAM "' > run.log 2>&1";
  for (auto _ : state) {
    state.PauseTiming();
    RestoreSettings(dir);
    state.ResumeTiming();
    const int status = std::system(command.c_str());
    // std::system gives a wait status, not an exit code: an abnormal end fails the first test, a
    // non-zero exit the second.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return state.SkipWithError("quorix failed; see run.log");
  }
}

// The generator entries, called as run control calls them.
struct Setup {
  quorix::PosixFileSystem files;
  quorix::Console console;
  // A fixed moment, 14 March 1996 at 6:00, so the generators are given the same date whenever the
  // benchmark runs.
  quorix::FixedClock clock{quorix::PackDateTime(1996, 3, 14, 6, 0, 0), {1996, 3, 14}};
  quorix::SettingsRecord settings;
  quorix::HostConfig host;
  std::string previous_dir;
  bool ok = false;

  // Changes directory first, as the settings file is named relative to the sample. An early return
  // leaves ok false but still completes the constructor, so the destructor runs and goes back to
  // the previous directory.
  explicit Setup(const std::string& dir) {
    previous_dir = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    auto read = quorix::ReadSettingsRecord(files, "QUORIXNT.CFG");
    if (!read.ok()) return;
    settings = read.value();
    // The host configuration is looked up through the home directory in the settings, so the
    // settings must be read first.
    auto config = quorix::ReadHostConfig(files, settings.home_dir);
    if (!config.ok()) return;
    host = config.value();
    ok = true;
  }
  ~Setup() { std::filesystem::current_path(previous_dir); }
  // The run's workers, as a real run sizes them.
  quorix::testing::TestWorkers workers{quorix::DefaultWorkTuning()};
  quorix::ReportServices services() { return {files, console, clock, quorix::SilentRunReport(), workers.get()}; }
};

// One generator entry per iteration; `restore` puts the sample's settings
// back first when the entry writes node statistics.
template <typename Entry>
void BenchEntry(benchmark::State& state, SampleSize size, bool restore, Entry entry) {
  const std::string dir = Sample(size);
  if (dir.empty()) return state.SkipWithError("cannot write the sample");
  // Made before the loop, so reading the settings is not timed, and its destructor changes the
  // directory back on each return. Restoring the file in the loop does not refresh the settings
  // held here.
  Setup setup(dir);
  if (!setup.ok) return state.SkipWithError("cannot read the sample's settings");
  for (auto _ : state) {
    if (restore) {
      state.PauseTiming();
      RestoreSettings(dir);
      state.ResumeTiming();
    }
    const quorix::Status status = entry(setup);
    if (!status.ok()) return state.SkipWithError(status.error().Describe().c_str());
  }
}

// The number of places and both switches are fixed here, not taken from the settings. users_dir is
// joined to the file name without a separator, so it must end in one.
void BM_RunUserRankings(benchmark::State& state, SampleSize size) {
  BenchEntry(state, size, false, [](Setup& s) {
    return quorix::RunUserRankings(s.services(), {.places = 10,
                                                  .extension_count = s.host.extension_count,
                                                  .transfers_path = s.settings.transfers_path,
                                                  .callers_path = s.settings.callers_path,
                                                  .user_file_path = s.host.users_dir + "allusers.dat",
                                                  .excluded_users = s.settings.excluded_users,
                                                  .top_up_dn = true,
                                                  .top_call = true});
  });
}

// Asks for the settings to be restored, so that no iteration starts from the node statistics the
// one before wrote.
void BM_RunActivityLogs(benchmark::State& state, SampleSize size) {
  BenchEntry(state, size, true, [](Setup& s) {
    return quorix::RunActivityLogs(s.services(), {.settings_path = "QUORIXNT.CFG",
                                                  .home_dir = s.settings.home_dir,
                                                  .bulletin_prefix = s.settings.activity_dir + s.settings.activity_prefix,
                                                  .who_called_path = s.settings.who_called_path,
                                                  .act_log = true,
                                                  .comb_log = true,
                                                  .who_yest = true,
                                                  .node_switches = s.settings.node_switches});
  });
}

void BM_RunFileCatalogue(benchmark::State& state, SampleSize size) {
  BenchEntry(state, size, false, [](Setup& s) {
    return quorix::RunFileCatalogue(s.services(), {.home_dir = s.settings.home_dir,
                                                   .files_path = s.host.files_dir + "allfiles.dat",
                                                   .list_path = s.settings.list_path,
                                                   .top_path = s.settings.top_path,
                                                   .top_files = true,
                                                   .area_switches = s.settings.area_switches,
                                                   .system_name = s.host.system_name,
                                                   .sysop_name = s.host.sysop_first_name + " " + s.host.sysop_last_name});
  });
}

// Writes to a directory of its own, so the samples the other benchmarks share stay as they are.
// Iterations after the first write into the directory already there; removing it follows the loop
// and is not timed.
void BM_WriteSample(benchmark::State& state, SampleSize size) {
  const std::string dir = SamplesRoot() + "/scratch";
  for (auto _ : state) {
    const auto written = quorix::tools::WriteSampleBbs(dir, 1, size);
    if (!written.ok()) return state.SkipWithError("cannot write the sample");
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

// Each benchmark per sample size, named after it ("BM_QuorixProgram/huge").
// The huge runs take tens of seconds each and run once.
void RegisterAll() {
  const std::pair<const char*, void (*)(benchmark::State&, SampleSize)> benches[] = {
      {"BM_QuorixProgram", BM_QuorixProgram},
      {"BM_RunUserRankings", BM_RunUserRankings},
      {"BM_RunActivityLogs", BM_RunActivityLogs},
      {"BM_RunFileCatalogue", BM_RunFileCatalogue},
  };
  for (const auto& [name, function] : benches) {
    for (int size = 0; size <= 3; ++size) {
      auto* bench = benchmark::RegisterBenchmark((std::string(name) + "/" + kSizeNames[size]).c_str(), function,
                                                 static_cast<SampleSize>(size));
      // Wall time, because work done in the child process or on worker threads does not show in
      // the benchmark thread's own CPU time.
      bench->UseRealTime()->Unit(size == 3 ? benchmark::kSecond : benchmark::kMillisecond);
      if (size == 3) bench->Iterations(1);
    }
  }
  // Writing is measured for the small and medium samples only.
  for (int size = 0; size <= 1; ++size) {
    benchmark::RegisterBenchmark((std::string("BM_WriteSample/") + kSizeNames[size]).c_str(), BM_WriteSample,
                                 static_cast<SampleSize>(size))
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

// Initialize takes the library's own flags out of argv, so an argument still left is unknown and
// ends the program with 1. Registration must come before the run, which picks from the registered
// benchmarks. A benchmark skipped with an error still leaves the exit status 0.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RegisterAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
