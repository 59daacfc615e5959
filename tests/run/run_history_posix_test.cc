// The history folder named by a host path on the POSIX side.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "files/native_file_system.h"
#include "files/posix_calls.h"
#include "tests/run/history_bbs.h"
#include "tests/support/temp_dir.h"

namespace quorix {
namespace {

using testing::HistoryBbs;
using testing::Json;
using testing::Lines;
using testing::QuietBackend;

// The history folder named by an absolute host path: made when missing, its
// parent must exist, and a folder that cannot be made fails the run.
TEST(RunHistory, TheFolderIsAHostPathMadeWhenMissing) {
  testing::TempDir dir;
  testing::ScopedCurrentDir here(dir.path());
  const HistoryBbs bbs;  // its files, put on the disk
  for (const char* path : {"QUORIXNT.CFG", "BBS/makewild.dat", "BBS/allusers.dat", "BBS/filearea.dat",
                           "BBS/allfiles.dat", "BBS/Activity.001"}) {
    dir.WriteFile(path, bbs.files.Contents(path).value());
  }
  dir.MakeDir("OUT");
  const auto run = [](const std::string& history) {
    NativeFileSystem files;
    Console console(std::make_unique<QuietBackend>());
    FixedClock clock(PackDateTime(1991, 3, 16, 6, 0, 0), CalendarDate{1991, 3, 16});
    std::FILE* errors = std::tmpfile();
    Platform platform{files, console, clock, errors};
    platform.work = WorkTuning{.workers = 0};
    const int code = RunQuorix({"--history", history}, platform);
    std::fclose(errors);
    return code;
  };
  const std::string history = dir.Host("Nightly Stats");
  ASSERT_EQ(run(history), kExitNormal);
  EXPECT_EQ(Lines(dir.ReadFile("Nightly Stats/runs.jsonl")).size(), 1u);
  ASSERT_EQ(run(history + "/"), kExitNormal);
  EXPECT_EQ(Lines(dir.ReadFile("Nightly Stats/runs.jsonl")).size(), 2u);
  EXPECT_TRUE(Json::accept(dir.ReadFile("Nightly Stats/last-run.json")));

  EXPECT_EQ(run(dir.Host("missing/stats")), kPathNotFound);
  const PosixCalls system_calls = g_posix_calls;
  g_posix_calls.mkdir = [](const char*, mode_t) {
    errno = EACCES;
    return -1;
  };
  const int refused = run(dir.Host("refused"));
  g_posix_calls = system_calls;
  EXPECT_EQ(refused, kAccessDenied);
  EXPECT_FALSE(std::filesystem::exists(dir.Host("refused")));
}

}  // namespace
}  // namespace quorix
