// The file services under system calls that a signal interrupts every other
// time and that read or write at most 3 bytes at once: reads, writes,
// replacements and a whole run give the same bytes and results as under the
// system's own calls. A program of its own: it replaces the call table.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "files/clock.h"
#include "files/held_effects.h"
#include "files/native_file_system.h"
#include "files/posix_calls.h"
#include "files/posix_file_system.h"
#include "files/replacement.h"
#include "files/staged_changes.h"
#include "files/staging_file_system.h"
#include "records/packed_datetime.h"
#include "run/run_sequence.h"
#include "screen/backends.h"
#include "screen/console.h"
#include "tests/support/temp_dir.h"
#include "tools/cfg_commands.h"
#include "tools/sample_bbs.h"

namespace quorix {
namespace {

using testing::ScopedCurrentDir;
using testing::TempDir;

const PosixCalls kSystemCalls = g_posix_calls;
constexpr std::size_t kMostBytesPerCall = 3;

// Every other call of each kind is interrupted before it does anything.
std::atomic<int> g_interruptions{0};

template <int kKind>
bool Interrupted() {
  static std::atomic<unsigned> calls{0};
  if (calls.fetch_add(1) % 2 == 0) return false;
  g_interruptions.fetch_add(1);
  errno = EINTR;
  return true;
}

std::atomic<int> g_folder_flushes{0};

int IsFolder(int fd) {
  struct stat info;
  return kSystemCalls.fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
}

const PosixCalls kRoughCalls = [] {
  PosixCalls calls = kSystemCalls;
  calls.open = [](const char* path, int flags, mode_t mode) {
    return Interrupted<0>() ? -1 : kSystemCalls.open(path, flags, mode);
  };
  calls.read = [](int fd, void* into, size_t count) -> ssize_t {
    return Interrupted<1>() ? -1 : kSystemCalls.read(fd, into, std::min(count, kMostBytesPerCall));
  };
  calls.pread = [](int fd, void* into, size_t count, off_t offset) -> ssize_t {
    return Interrupted<2>() ? -1 : kSystemCalls.pread(fd, into, std::min(count, kMostBytesPerCall), offset);
  };
  calls.write = [](int fd, const void* from, size_t count) -> ssize_t {
    return Interrupted<3>() ? -1 : kSystemCalls.write(fd, from, std::min(count, kMostBytesPerCall));
  };
  calls.pwrite = [](int fd, const void* from, size_t count, off_t offset) -> ssize_t {
    return Interrupted<4>() ? -1 : kSystemCalls.pwrite(fd, from, std::min(count, kMostBytesPerCall), offset);
  };
  calls.fsync = [](int fd) {
    if (Interrupted<5>()) return -1;
    if (IsFolder(fd)) g_folder_flushes.fetch_add(1);
    return kSystemCalls.fsync(fd);
  };
  calls.fdatasync = [](int fd) { return Interrupted<6>() ? -1 : kSystemCalls.fdatasync(fd); };
  calls.flock = [](int fd, int operation) { return Interrupted<7>() ? -1 : kSystemCalls.flock(fd, operation); };
  // An interrupted close has closed the descriptor all the same.
  calls.close = [](int fd) {
    const int closed = kSystemCalls.close(fd);
    if (closed == 0 && Interrupted<8>()) return -1;
    return closed;
  };
  return calls;
}();

class RoughCalls : public ::testing::Test {
 protected:
  void SetUp() override { g_posix_calls = kRoughCalls; }
  void TearDown() override { g_posix_calls = kSystemCalls; }
};

std::vector<std::byte> Pattern(std::size_t size) {
  std::vector<std::byte> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::byte>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

std::vector<std::byte> ReadBack(FileSystem& files, const char* dos_path) {
  auto file = files.Open(dos_path, Access::kRead);
  EXPECT_TRUE(file.ok());
  if (!file.ok()) return {};
  std::vector<std::byte> bytes(1 << 16);
  const auto got = file.value()->Read(bytes);
  EXPECT_TRUE(got.ok());
  bytes.resize(got.ok() ? got.value() : 0);
  return bytes;
}

// A bulletin replaced (held behind its flush, and not), a file written in
// place and read at offsets: the same bytes, every call cut short or interrupted.
TEST_F(RoughCalls, FileLayerReadsWritesAndReplacementsGiveTheSameBytes) {
  TempDir dir;
  ScopedCurrentDir here(dir.path());
  dir.WriteFile("OLD.BBS", "yesterday's bulletin");
  const std::vector<std::byte> bytes = Pattern(5000);
  for (const bool held_effects : {false, true}) {
    HeldEffects held;
    g_folder_flushes = 0;
    {
      PosixFileSystem files([](char) { return std::nullopt; });
      if (held_effects) files.HoldEffectsIn(&held);
      for (const char* name : {"OLD.BBS", "NEW.BBS"}) {
        auto bulletin = files.CreateWhole(name);
        ASSERT_TRUE(bulletin.ok());
        for (std::size_t at = 0; at < bytes.size(); at += 1000) {
          ASSERT_TRUE(bulletin.value()->Write(std::span(bytes).subspan(at, 1000)).ok());
        }
        ASSERT_TRUE(bulletin.value()->Close().ok());
      }
      ASSERT_TRUE(held.WaitForAll().ok());
      EXPECT_TRUE(ReadBack(files, "OLD.BBS") == bytes);
      EXPECT_TRUE(ReadBack(files, "new.bbs") == bytes);

      auto record = files.Create("REC.DAT");
      ASSERT_TRUE(record.ok());
      ASSERT_TRUE(record.value()->Write(bytes).ok());
      ASSERT_TRUE(record.value()->Close().ok());
      auto reread = files.Open("REC.DAT", Access::kRead);
      ASSERT_TRUE(reread.ok());
      std::vector<std::byte> part(100);
      const auto got = reread.value()->ReadAt(4950, part);
      ASSERT_TRUE(got.ok());
      EXPECT_EQ(got.value(), 50u);
      EXPECT_TRUE(std::equal(part.begin(), part.begin() + 50, bytes.begin() + 4950));
      EXPECT_TRUE(files.LockFile("REC.DAT").ok());
      ASSERT_TRUE(held.EndRun().ok());
    }
    // The two renames in one folder: one sync of it, once the file system is done.
    EXPECT_EQ(g_folder_flushes.load(), 1) << (held_effects ? "held" : "not held");
  }
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"NEW.BBS", "OLD.BBS", "REC.DAT"})) << "no temporary file is left";
}

// Every file under `root`, by its path there.
std::map<std::string, std::string> FilesUnder(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::FILE* file = std::fopen(entry.path().c_str(), "rb");
    std::string bytes;
    char block[4096];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) bytes.append(block, got);
    std::fclose(file);
    files[std::filesystem::relative(entry.path(), root).string()] = bytes;
  }
  return files;
}

// A run of the sample BBS, as the program makes it; gives the exit code.
int RunSample(const TempDir& dir) {
  ScopedCurrentDir here(dir.path());
  HeldEffects held;
  NativeFileSystem files([](char) { return std::nullopt; });
  files.HoldEffectsIn(&held);
  std::FILE* log = std::tmpfile();
  Console console(HoldBehindFlushes(MakePlainLogBackend(log), held));
  FixedClock clock(PackDateTime(2026, 12, 22, 6, 0, 0), CalendarDate{2026, 12, 22});
  Platform platform{files, console, clock, log, nullptr, &held};
  const int code = RunQuorix({}, platform);
  std::fclose(log);
  return code;
}

TEST(RoughCallsRun, AWholeRunWritesTheSameBulletinsAndSettingsFile) {
  constexpr std::chrono::year_month_day kToday{std::chrono::year{2026}, std::chrono::month{12},
                                               std::chrono::day{22}};
  TempDir plain, rough;
  ASSERT_TRUE(tools::WriteSampleBbs(plain.path(), 5, tools::SampleSize::kSmall, kToday).ok());
  ASSERT_TRUE(tools::WriteSampleBbs(rough.path(), 5, tools::SampleSize::kSmall, kToday).ok());
  const auto before = FilesUnder(plain.path());

  EXPECT_EQ(RunSample(plain), 0);
  g_posix_calls = kRoughCalls;
  g_interruptions = 0;
  const int rough_code = RunSample(rough);
  // The tool's settings write as well.
  std::vector<std::string> warnings;
  const Status set = tools::SetSettingsFields(rough.Host("QUORIXNT.CFG"), {"FileList=on"}, warnings);
  g_posix_calls = kSystemCalls;
  EXPECT_GT(g_interruptions.load(), 1000) << "the run went through the rough calls";
  EXPECT_EQ(rough_code, 0);
  EXPECT_TRUE(set.ok());
  ASSERT_TRUE(tools::SetSettingsFields(plain.Host("QUORIXNT.CFG"), {"FileList=on"}, warnings).ok());

  const auto after = FilesUnder(plain.path());
  EXPECT_NE(after, before) << "the run wrote its bulletins and statistics";
  const auto rough_after = FilesUnder(rough.path());
  ASSERT_EQ(rough_after.size(), after.size());
  for (const auto& [name, bytes] : after) {
    const auto found = rough_after.find(name);
    ASSERT_NE(found, rough_after.end()) << name;
    EXPECT_TRUE(found->second == bytes) << name;
  }
}


// Each step of a replacement failing in turn: the failing step is the one
// reported, the target keeps its old bytes and no temporary file is left.
TEST(ReplacementSteps, AFailedStepKeepsTheTargetAndLeavesNoTemporaryFile) {
  static std::atomic<int> failing{0};  // 1 flush, 2 close, 3 rename
  PosixCalls calls = kSystemCalls;
  calls.fsync = [](int fd) { return failing == 1 ? (errno = EIO, -1) : kSystemCalls.fsync(fd); };
  calls.fdatasync = [](int fd) { return failing == 1 ? (errno = EIO, -1) : kSystemCalls.fdatasync(fd); };
  calls.close = [](int fd) {
    const int closed = kSystemCalls.close(fd);
    return failing == 2 ? (errno = EIO, -1) : closed;
  };
  const struct {
    int step;
    ReplacementStep reported;
  } cases[] = {{1, ReplacementStep::kFlush}, {2, ReplacementStep::kClose}, {3, ReplacementStep::kRename}};
  for (const auto& c : cases) {
    TempDir dir;
    dir.WriteFile("TARGET", "old bytes");
    const std::string target = dir.Host("TARGET");
    const std::string temporary = dir.Host(".quorix-step");
    const int fd = kSystemCalls.open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(kSystemCalls.write(fd, "new", 3), 3);
    FolderSyncs folders;
    failing = c.step;
    g_posix_calls = calls;
    const RenameStep rename = [&](const std::string& from, const std::string& to) {
      return c.step == 3 ? EXDEV : SystemRename(from, to);
    };
    const std::optional<ReplacementFailure> failed = CommitReplacement(fd, temporary, target, rename, folders);
    g_posix_calls = kSystemCalls;
    failing = 0;
    ASSERT_TRUE(failed.has_value()) << c.step;
    EXPECT_EQ(failed->step, c.reported) << c.step;
    EXPECT_EQ(dir.ReadFile("TARGET"), "old bytes") << c.step;
    EXPECT_FALSE(std::filesystem::exists(temporary)) << c.step;
  }
}


// A bulletin's temporary file refused: for lack of room (a full disk or
// quota) the run fails with error 101 and the old bulletin stays whole; by
// permission the bulletin is written in place, as a folder that takes no new
// files always had it.
TEST(TemporaryFileRefused, AFullDiskKeepsTheOldBulletinAPermissionWritesInPlace) {
  static std::atomic<int> refusal{0};
  PosixCalls calls = kSystemCalls;
  calls.mkostemp = [](char* path_template, int flags) {
    (void)path_template;
    (void)flags;
    errno = refusal.load();
    return -1;
  };
  const struct {
    int error;
    bool fails;
  } cases[] = {{ENOSPC, true}, {EDQUOT, true}, {EACCES, false}, {EPERM, false}};
  for (const auto& c : cases) {
    TempDir dir;
    const ScopedCurrentDir in_dir(dir.path());
    dir.WriteFile("B.BBS", "yesterday's bulletin");
    PosixFileSystem files([](char) { return std::nullopt; });
    refusal = c.error;
    g_posix_calls = calls;
    Result<std::unique_ptr<File>> created = files.CreateWhole("B.BBS");
    g_posix_calls = kSystemCalls;
    if (c.fails) {
      ASSERT_FALSE(created.ok()) << c.error;
      EXPECT_EQ(created.error().code, 101) << c.error;
      EXPECT_EQ(dir.ReadFile("B.BBS"), "yesterday's bulletin") << c.error;
      continue;
    }
    ASSERT_TRUE(created.ok()) << c.error;
    ASSERT_TRUE(created.value()->Write(std::as_bytes(std::span("today", 5))).ok());
    ASSERT_TRUE(created.value()->Close().ok());
    EXPECT_EQ(dir.ReadFile("B.BBS"), "today") << c.error;
  }
}

// A settings file renamed into place between the run's open and its lock
// (the tools save it that way): the lock ends up on the file at the path,
// not on the one replaced; one replaced at every try is an error.
TEST(RunLock, ASettingsFileReplacedBeforeTheLockIsLockedWhereItIsNow) {
  static std::atomic<int> replacements{0};
  PosixCalls calls = kSystemCalls;
  calls.flock = [](int fd, int operation) {
    if (replacements.load() > 0) {
      --replacements;
      std::FILE* file = std::fopen("NEW.CFG", "w");
      std::fputs("saved by the tools", file);
      std::fclose(file);
      if (std::rename("NEW.CFG", "Q.CFG") != 0) return -1;
    }
    return kSystemCalls.flock(fd, operation);
  };
  for (const int replaced : {1, 4, 5}) {
    SCOPED_TRACE(std::to_string(replaced) + " replacements");
    TempDir dir;
    const ScopedCurrentDir in_dir(dir.path());
    dir.WriteFile("Q.CFG", "the old settings");
    PosixFileSystem files([](char) { return std::nullopt; });
    replacements = replaced;
    g_posix_calls = calls;
    Result<std::unique_ptr<FileLock>> lock = files.LockFile("Q.CFG");
    g_posix_calls = kSystemCalls;
    if (replaced == 5) {
      ASSERT_FALSE(lock.ok());
      EXPECT_EQ(lock.error().code, 32);
      EXPECT_EQ(lock.error().detail, "the file keeps being replaced");
      continue;
    }
    ASSERT_TRUE(lock.ok()) << lock.error().Describe();
    // A second run, opening the file at the path, finds it locked.
    const int other = ::open("Q.CFG", O_RDONLY);
    ASSERT_GE(other, 0);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(errno, EWOULDBLOCK);
    ::close(other);
  }
}

// Bulletins staged for the commit: a plain one waits under its temporary
// name, one behind a symbolic link keeps its bytes in memory; neither target
// changes before the commit, and after it both hold the new bytes, the link
// still a link. Discarded, nothing is left.
TEST(StagedCommit, BulletinsTakeTheirPlaceOnlyAtTheCommit) {
  for (const bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "committed" : "discarded");
    TempDir dir;
    const ScopedCurrentDir in_dir(dir.path());
    dir.WriteFile("A.BBS", "old a");
    dir.WriteFile("REAL.TXT", "old b");
    dir.WriteFile("Q.CFG", "settings");
    std::filesystem::create_symlink("REAL.TXT", std::filesystem::path(dir.path()) / "B.BBS");
    PosixFileSystem platform([](char) { return std::nullopt; });
    StagedChanges staged;
    {
      StagingFileSystem files(platform, staged);
      for (const char* name : {"A.BBS", "B.BBS"}) {
        Result<std::unique_ptr<File>> created = files.CreateWhole(name);
        ASSERT_TRUE(created.ok());
        ASSERT_TRUE(created.value()->Write(std::as_bytes(std::span("new", 3))).ok());
        ASSERT_TRUE(created.value()->Close().ok());
      }
      EXPECT_EQ(dir.ReadFile("A.BBS"), "old a");
      EXPECT_EQ(dir.ReadFile("REAL.TXT"), "old b");
    }
    const std::string journal = dir.path() + "/Q.CFG.quorix-journal";
    if (commit) {
      const Status committed = staged.Commit(*platform.commit_steps(), journal);
      ASSERT_TRUE(committed.ok()) << committed.error().Describe();
    } else {
      staged.Discard(*platform.commit_steps());
    }
    EXPECT_EQ(dir.ReadFile("A.BBS"), commit ? "new" : "old a");
    EXPECT_EQ(dir.ReadFile("REAL.TXT"), commit ? "new" : "old b");
    EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::path(dir.path()) / "B.BBS"));
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name.rfind(".quorix-", 0) != 0 && name.find("journal") == std::string::npos) << name;
    }
  }
}

}  // namespace
}  // namespace quorix
