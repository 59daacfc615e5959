// What the tools read, as a careless or unlucky night offers it: FIFOs,
// devices, sockets and folders are refused without waiting, files are read
// no further than their kind can reach, and the settings file is locked where
// it is, even when another file is renamed over it while the lock is taken.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "files/native_file_system.h"
#include "files/posix_calls.h"
#include "settings/settings_record.h"
#include "tests/support/temp_dir.h"
#include "tools/atomic_file.h"
#include "tools/cfg_commands.h"
#include "tools/settings_fields.h"
#include "tools/settings_text.h"
#include "tools/tool_error.h"

namespace quorix::tools {
namespace {

using quorix::testing::TempDir;

std::string AsText(std::span<const std::byte> bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Puts calls of a test's own into the call table for a scope.
class ScopedCalls {
 public:
  explicit ScopedCalls(const std::function<void(PosixCalls&)>& change) : saved_(g_posix_calls) {
    change(g_posix_calls);
  }
  ~ScopedCalls() { g_posix_calls = saved_; }
  ScopedCalls(const ScopedCalls&) = delete;
  ScopedCalls& operator=(const ScopedCalls&) = delete;

 private:
  PosixCalls saved_;
};

// A listening socket bound in `path`, closed with the object.
class BoundSocket {
 public:
  explicit BoundSocket(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    bound_ = fd_ >= 0 && path.size() < sizeof address.sun_path &&
             ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~BoundSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  BoundSocket(const BoundSocket&) = delete;
  BoundSocket& operator=(const BoundSocket&) = delete;
  bool bound() const { return bound_; }

 private:
  int fd_;
  bool bound_ = false;
};

TEST(ToolInput, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.Host("FIFO.BBS").c_str(), 0600), 0);
  dir.MakeDir("FOLDER");
  const BoundSocket socket(dir.Host("SOCK"));
  ASSERT_TRUE(socket.bound());
  const struct {
    std::string path;
    std::string kind;
  } kCases[] = {
      {dir.Host("FIFO.BBS"), "a FIFO"},          {"/dev/zero", "a character device"},
      {"/dev/null", "a character device"},       {dir.Host("SOCK"), "a socket"},
      {dir.Host("FOLDER"), "a directory"},
  };
  std::vector<std::string> warnings;
  for (const auto& c : kCases) {
    const std::string expected = "opening " + c.path + ": access denied: it is " + c.kind + ", not a regular file";
    const auto read = ReadRegularFile(c.path, kBulletinLimit);
    ASSERT_FALSE(read.ok()) << c.path;
    EXPECT_EQ(Describe(read.error()), expected);
    const auto shown = ShowSettingsFile(c.path);
    ASSERT_FALSE(shown.ok()) << c.path;
    EXPECT_EQ(Describe(shown.error()), expected);
    const auto stats = ShowNodeStats(c.path, {});
    ASSERT_FALSE(stats.ok()) << c.path;
    EXPECT_EQ(Describe(stats.error()), expected);
    const Status set = SetSettingsFields(c.path, {"HomeDir=C:\\"}, warnings);
    ASSERT_FALSE(set.ok()) << c.path;
    EXPECT_EQ(Describe(set.error()), expected);
    EXPECT_EQ(set.error().code, kAccessDenied);
  }
  EXPECT_FALSE(NewSettingsFile(dir.Host("NEW.CFG"), dir.Host("FIFO.BBS"), false, warnings).ok());
  EXPECT_FALSE(dir.Exists("NEW.CFG"));
}

TEST(ToolInput, ASettingsFileLongerThanAnyRunWritesIsRefusedWithBothSizes) {
  TempDir dir;
  std::vector<std::byte> file = DefaultSettingsFile();
  file.resize(kFullSettingsFileSize);
  dir.WriteFile("FULL.CFG", file);
  file.push_back(std::byte{0});
  dir.WriteFile("LONG.CFG", file);
  std::vector<std::string> warnings;
  EXPECT_TRUE(ShowSettingsFile(dir.Host("FULL.CFG")).ok());
  EXPECT_TRUE(SetSettingsFields(dir.Host("FULL.CFG"), {"HomeDir=C:\\NEW\\"}, warnings).ok());

  const std::string expected = "reading " + dir.Host("LONG.CFG") +
                               ": access denied: the file has 59409 bytes, more than the 59408 bytes a settings "
                               "file with all 255 node records has";
  const auto shown = ShowSettingsFile(dir.Host("LONG.CFG"));
  ASSERT_FALSE(shown.ok());
  EXPECT_EQ(Describe(shown.error()), expected);
  const auto stats = ShowNodeStats(dir.Host("LONG.CFG"), {1});
  ASSERT_FALSE(stats.ok());
  EXPECT_EQ(Describe(stats.error()), expected);
  const Status set = SetSettingsFields(dir.Host("LONG.CFG"), {"HomeDir=C:\\NEW\\"}, warnings);
  ASSERT_FALSE(set.ok());
  EXPECT_EQ(Describe(set.error()), expected);
  EXPECT_TRUE(dir.ReadFile("LONG.CFG") == AsText(file));
}

TEST(ToolInput, ABulletinBeyondTheCapIsRefusedBeforeItIsRead) {
  TempDir dir;
  dir.WriteFile("HUGE.BBS", "");
  // Sparse: no byte of it is on the disk, and none is read.
  ASSERT_EQ(::truncate(dir.Host("HUGE.BBS").c_str(), static_cast<off_t>(kBulletinLimit.max_bytes + 1)), 0);
  const auto read = ReadRegularFile(dir.Host("HUGE.BBS"), kBulletinLimit);
  ASSERT_FALSE(read.ok());
  EXPECT_NE(Describe(read.error()).find("the file has 1073741825 bytes, more than the 1073741824 bytes (1 GiB)"),
            std::string::npos)
      << Describe(read.error());
}

// A file that grows after its size was taken is read to the cap and one byte
// more, never on without end.
TEST(ToolInput, AFileGrowingWhileItIsReadStopsAtTheCap) {
  TempDir dir;
  static int (*system_fstat)(int, struct stat*) = nullptr;
  system_fstat = g_posix_calls.fstat;
  const ScopedCalls calls([](PosixCalls& table) {
    table.fstat = [](int fd, struct stat* info) {
      const int result = system_fstat(fd, info);
      if (result == 0 && S_ISREG(info->st_mode)) info->st_size = 10;  // as it was when it was opened
      return result;
    };
  });
  constexpr ReadLimit kLimit{200000, "a test may have"};
  const std::string at_the_cap(200000, 'x');
  dir.WriteFile("AT.BBS", at_the_cap);
  const auto whole = ReadRegularFile(dir.Host("AT.BBS"), kLimit);
  ASSERT_TRUE(whole.ok()) << Describe(whole.error());
  EXPECT_TRUE(AsText(whole.value()) == at_the_cap);

  dir.WriteFile("OVER.BBS", std::string(300000, 'x'));
  const auto over = ReadRegularFile(dir.Host("OVER.BBS"), kLimit);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(Describe(over.error()), "reading " + dir.Host("OVER.BBS") +
                                        ": access denied: the file has 200001 bytes, more than the 200000 bytes "
                                        "a test may have");
}

// The race: between the tool's open and its lock, another quorix-cfg renames
// a new settings file over the path. flock is replaced by one that does that
// rename first, `renames_left` times.
struct RenameRace {
  static inline std::string replacement_source;
  static inline std::string path;
  static inline int renames_left = 0;
  static inline int locks = 0;

  static int RenameThenLock(int fd, int operation) {
    ++locks;
    if (renames_left > 0) {
      --renames_left;
      // Each time a new file: a copy of the source, renamed over the path.
      const std::string fresh = replacement_source + ".next";
      std::error_code error;
      std::filesystem::copy_file(replacement_source, fresh, std::filesystem::copy_options::overwrite_existing, error);
      if (error) return -1;
      if (::rename(fresh.c_str(), path.c_str()) != 0) return -1;
    }
    return ::flock(fd, operation);
  }
};

// Whether another process's lock on the file at `path` would be refused.
bool LockedByAnother(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool refused = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return refused;
}

TEST(ToolLock, AFileRenamedOverThePathWhileLockingIsTheOneLocked) {
  TempDir dir;
  std::vector<std::byte> old_file = DefaultSettingsFile();
  dir.WriteFile("S.CFG", old_file);
  std::vector<std::byte> new_file = ApplyAssignments(old_file, {"HomeDir=C:\\REPLACED\\"}).value();
  dir.WriteFile("REPLACEMENT", new_file);
  RenameRace::replacement_source = dir.Host("REPLACEMENT");
  RenameRace::path = dir.Host("S.CFG");
  const ScopedCalls calls([](PosixCalls& table) { table.flock = &RenameRace::RenameThenLock; });

  for (const LockMode mode : {LockMode::kExclusive, LockMode::kShared}) {
    RenameRace::renames_left = 1;
    RenameRace::locks = 0;
    auto lock = LockAgainstRuns(dir.Host("S.CFG"), mode);
    ASSERT_TRUE(lock.ok()) << Describe(lock.error());
    EXPECT_EQ(RenameRace::locks, 2);
    EXPECT_TRUE(LockedByAnother(dir.Host("S.CFG")));
  }

  // set changes the file that is there, and only the field it names.
  RenameRace::renames_left = 1;
  std::vector<std::string> warnings;
  ASSERT_TRUE(SetSettingsFields(dir.Host("S.CFG"), {"TopPath=C:\\TOP.BBS"}, warnings).ok());
  EXPECT_TRUE(dir.ReadFile("S.CFG") == AsText(ApplyAssignments(new_file, {"TopPath=C:\\TOP.BBS"}).value()));

  // show reads the file that is there.
  RenameRace::renames_left = 1;
  const auto shown = ShowSettingsFile(dir.Host("S.CFG"));
  ASSERT_TRUE(shown.ok());
  EXPECT_NE(shown.value().find("'C:\\REPLACED\\'"), std::string::npos);
}

TEST(ToolLock, AFileThatKeepsBeingReplacedIsAnErrorAndNothingIsWritten) {
  TempDir dir;
  dir.WriteFile("S.CFG", DefaultSettingsFile());
  dir.WriteFile("REPLACEMENT", DefaultSettingsFile());
  RenameRace::replacement_source = dir.Host("REPLACEMENT");
  RenameRace::path = dir.Host("S.CFG");
  RenameRace::renames_left = 1000;
  RenameRace::locks = 0;
  const ScopedCalls calls([](PosixCalls& table) { table.flock = &RenameRace::RenameThenLock; });
  std::vector<std::string> warnings;
  const Status set = SetSettingsFields(dir.Host("S.CFG"), {"HomeDir=C:\\NEW\\"}, warnings);
  ASSERT_FALSE(set.ok());
  EXPECT_EQ(set.error().code, kSharingViolation);
  EXPECT_EQ(Describe(set.error()),
            "locking " + dir.Host("S.CFG") + ": sharing violation: the file keeps being replaced; try again");
  EXPECT_EQ(RenameRace::locks, kLockTries);
  EXPECT_TRUE(dir.ReadFile("S.CFG") == AsText(DefaultSettingsFile()));
}

// show and stats share the file with each other, not with set.
TEST(ToolLock, ReadersShareTheLockAndKeepAWriterOut) {
  TempDir dir;
  dir.WriteFile("S.CFG", DefaultSettingsFile());
  auto reader = LockAgainstRuns(dir.Host("S.CFG"), LockMode::kShared);
  ASSERT_TRUE(reader.ok());
  EXPECT_TRUE(ShowSettingsFile(dir.Host("S.CFG")).ok());
  EXPECT_TRUE(ShowNodeStats(dir.Host("S.CFG"), {}).ok());
  std::vector<std::string> warnings;
  const Status set = SetSettingsFields(dir.Host("S.CFG"), {"HomeDir=C:\\NEW\\"}, warnings);
  ASSERT_FALSE(set.ok());
  EXPECT_EQ(set.error().code, kSharingViolation);
  reader.value().reset();
  EXPECT_TRUE(SetSettingsFields(dir.Host("S.CFG"), {"HomeDir=C:\\NEW\\"}, warnings).ok());
}

}  // namespace
}  // namespace quorix::tools
