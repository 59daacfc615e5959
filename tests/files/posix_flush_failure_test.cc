// A bulletin whose flush to the disk fails: the failure is the close's (or
// the held effects'), the old bulletin stays as it was and nothing is left
// behind. The disk is simulated by this program's own fsync and fdatasync,
// which stand in for the C library's and fail when a test asks them to.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include "files/bulletin_writer.h"
#include "files/held_effects.h"
#include "files/posix_file_system.h"
#include "text/status.h"
#include "tests/support/temp_dir.h"

namespace {

// The errno a flush of each kind fails with, 0 while they pass; and how many ran.
std::atomic<int> fdatasync_errno{0};
std::atomic<int> fsync_errno{0};
std::atomic<int> fdatasync_calls{0};
std::atomic<int> fsync_calls{0};

int Flush(long call, int fd, std::atomic<int>& failing, std::atomic<int>& calls) {
  calls.fetch_add(1);
  if (const int error = failing.load(); error != 0) {
    errno = error;
    return -1;
  }
  return static_cast<int>(::syscall(call, fd));
}

}  // namespace

extern "C" int fdatasync(int fd) { return Flush(SYS_fdatasync, fd, fdatasync_errno, fdatasync_calls); }
extern "C" int fsync(int fd) { return Flush(SYS_fsync, fd, fsync_errno, fsync_calls); }

namespace quorix {
namespace {

using testing::TempDir;

struct FlushFailure {
  const char* what;
  bool step;          // the flushes in steps fail (else the close's own)
  int megabytes;      // of the new bulletin: a few steps long, or shorter than one
  bool held_effects;  // closed behind the run's held effects
};

class BulletinFlushFailure : public ::testing::TestWithParam<FlushFailure> {
 protected:
  void TearDown() override {
    fdatasync_errno = 0;
    fsync_errno = 0;
  }
};

TEST_P(BulletinFlushFailure, FailsTheBulletinAndKeepsTheOldOne) {
  const FlushFailure& failure = GetParam();
  TempDir dir;
  dir.WriteFile("WHO.BBS", "yesterday");
  fdatasync_calls = 0;
  fsync_calls = 0;
  (failure.step ? fdatasync_errno : fsync_errno) = EIO;
  Status closed = Status::Ok();
  Status finished = Status::Ok();
  {
    HeldEffects held;
    PosixFileSystem files;
    if (failure.held_effects) files.HoldEffectsIn(&held);
    auto writer = BulletinWriter::Create(files, dir.path() + "/WHO.BBS");
    ASSERT_TRUE(writer.ok());
    const std::string line((1 << 20) - 2, 'x');
    for (int i = 0; i < failure.megabytes; ++i) ASSERT_TRUE(writer.value().Line(line).ok());
    closed = writer.value().Close();
    finished = held.EndRun();
  }
  if (failure.step) {
    EXPECT_GT(fdatasync_calls.load(), 0) << "no step was flushed";
  }
  EXPECT_GT(fsync_calls.load() + fdatasync_calls.load(), 0);
  // The one failure shows once: at the close, or where the held effects end.
  const Status& failed = failure.held_effects ? finished : closed;
  EXPECT_TRUE((failure.held_effects ? closed : finished).ok());
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().code, kDiskWriteError);
  EXPECT_NE(failed.error().Describe().find("WHO.BBS"), std::string::npos) << failed.error().Describe();
  EXPECT_EQ(dir.ReadFile("WHO.BBS"), "yesterday");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"WHO.BBS"});
}

INSTANTIATE_TEST_SUITE_P(
    Flushes, BulletinFlushFailure,
    ::testing::Values(FlushFailure{"StepClosedAtOnce", true, 40, false},
                      FlushFailure{"StepHeld", true, 40, true},
                      FlushFailure{"CloseClosedAtOnce", false, 1, false},
                      FlushFailure{"CloseHeld", false, 1, true},
                      FlushFailure{"CloseAfterStepsClosedAtOnce", false, 40, false},
                      FlushFailure{"CloseAfterStepsHeld", false, 40, true}),
    [](const ::testing::TestParamInfo<FlushFailure>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace quorix
