// The POSIX side of the file layer: bulletins replaced whole (or written in
// place where the sysop's links, devices or permissions ask for it), inputs
// that must be regular files, and the run lock.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <filesystem>
#include <functional>
#include <future>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "files/bulletin_writer.h"
#include "files/held_effects.h"
#include "files/posix_file_system.h"
#include "work/task_pool.h"
#include "tests/support/temp_dir.h"

namespace quorix {
namespace {

using testing::TempDir;

TEST(BulletinWriter, ReplacesTheBulletinOnlyWhenClosed) {
  TempDir dir;
  PosixFileSystem files;
  dir.WriteFile("OLD.BBS", "yesterday");
  ::chmod(dir.Host("OLD.BBS").c_str(), 0640);
  {
    auto writer = BulletinWriter::Create(files, dir.path() + "/OLD.BBS");
    ASSERT_TRUE(writer.ok());
    ASSERT_TRUE(writer.value().Line(std::string(100000, 'x')).ok());  // past the writer's buffer
    EXPECT_EQ(dir.ReadFile("OLD.BBS"), "yesterday");  // a caller reading now sees the old one
    auto fresh = BulletinWriter::Create(files, dir.path() + "/NEW.BBS");
    ASSERT_TRUE(fresh.ok());
    ASSERT_TRUE(fresh.value().Line("today").ok());
    ASSERT_TRUE(writer.value().Close().ok());
  }  // NEW.BBS is left unclosed, as an error exit leaves it
  EXPECT_EQ(dir.ReadFile("OLD.BBS"), std::string(100000, 'x') + "\r\n");
  struct stat info;
  ASSERT_EQ(::stat(dir.Host("OLD.BBS").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);  // the replacement keeps the old one's permissions
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"OLD.BBS"});  // no temporary file behind
}

// A large old bulletin is let go after the rename (its blocks freed off the
// run's path) and a large new one is sent to the disk while it is written:
// what the path holds, and what a caller who opened the old one reads, are
// as for a small one.
TEST(BulletinWriter, LargeBulletinsAreReplacedLikeSmallOnes) {
  TempDir dir;
  const std::string old_text(5 << 20, 'o');
  const std::string new_line(1 << 20, 'n');
  dir.WriteFile("BIG.BBS", old_text);
  std::string new_text;
  {
    PosixFileSystem files;
    auto caller = files.Open(dir.path() + "/BIG.BBS", Access::kRead);
    ASSERT_TRUE(caller.ok());
    for (int round = 0; round < 2; ++round) {
      auto writer = BulletinWriter::Create(files, dir.path() + "/BIG.BBS");
      ASSERT_TRUE(writer.ok());
      new_text.clear();
      for (int i = 0; i < 12 + round; ++i) {
        ASSERT_TRUE(writer.value().Line(new_line).ok());
        new_text += new_line + "\r\n";
      }
      ASSERT_TRUE(writer.value().Close().ok());
      EXPECT_TRUE(dir.ReadFile("BIG.BBS") == new_text);
    }
    std::string seen(old_text.size(), '\0');
    auto got = caller.value()->Read(std::as_writable_bytes(std::span(seen)));
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got.value(), old_text.size());
    EXPECT_TRUE(seen == old_text);
  }  // the file system waits for the old files to be let go
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"BIG.BBS"});
  EXPECT_TRUE(dir.ReadFile("BIG.BBS") == new_text);
}

// A bulletin longer than a few flushing steps (flushed in parts while it is
// written, the last part by the close) is whole in its place, closed at once
// or closed behind the run's held effects, and leaves no temporary file.
TEST(BulletinWriter, BulletinsFlushedInStepsAreReplacedWhole) {
  TempDir dir;
  std::string line(1 << 20, 'x');
  for (const bool held_effects : {false, true}) {
    HeldEffects held;
    PosixFileSystem files;
    if (held_effects) files.HoldEffectsIn(&held);
    auto writer = BulletinWriter::Create(files, dir.path() + "/LONG.BBS");
    ASSERT_TRUE(writer.ok());
    std::string text;
    for (int i = 0; i < 40; ++i) {
      line[0] = static_cast<char>('a' + i % 26);
      ASSERT_TRUE(writer.value().Line(line).ok());
      text += line + "\r\n";
    }
    ASSERT_TRUE(writer.value().Close().ok());
    ASSERT_TRUE(held.EndRun().ok());
    EXPECT_TRUE(dir.ReadFile("LONG.BBS") == text) << (held_effects ? "held" : "closed at once");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"LONG.BBS"});
  }
}

// A flush standing for an earlier bulletin's, which ends when the test lets it.
class HeldFlushGate {
 public:
  explicit HeldFlushGate(HeldEffects& held, Status result = Status::Ok()) {
    auto opened = opened_.get_future().share();
    EXPECT_TRUE(held.PublishAfterFlush([opened, result] { opened.wait(); return result; },
                                  [] { return Status::Ok(); }, {})
                    .ok());
  }
  void Open() { opened_.set_value(); }

 private:
  std::promise<void> opened_;
};

std::string ReadAt(FileSystem& files, const std::string& path, std::uint64_t offset, std::size_t count) {
  auto file = files.Open(path, Access::kRead);
  EXPECT_TRUE(file.ok());
  if (!file.ok()) return "";
  EXPECT_TRUE(file.value()->Seek(offset).ok());
  std::string bytes(count, '\0');
  auto got = file.value()->Read(std::as_writable_bytes(std::span(bytes)));
  EXPECT_TRUE(got.ok());
  bytes.resize(got.ok() ? got.value() : 0);
  return bytes;
}

// Behind a bulletin still being flushed, a replaced bulletin and a record
// written in place wait their turn; reading what they change waits for them,
// reading anything else does not.
TEST(PosixFileSystem, WritesHeldBehindAFlushTakeEffectInOrderAndAreReadBack) {
  TempDir dir;
  dir.WriteFile("OLD.BBS", "yesterday");
  dir.WriteFile("REC.DAT", "0123456789");
  HeldEffects held;
  PosixFileSystem files;
  files.HoldEffectsIn(&held);
  HeldFlushGate earlier(held);

  auto writer = BulletinWriter::Create(files, dir.path() + "/OLD.BBS");
  ASSERT_TRUE(writer.ok());
  ASSERT_TRUE(writer.value().Line("today").ok());
  ASSERT_TRUE(writer.value().Close().ok());
  {
    auto record = files.Open(dir.path() + "/REC.DAT", Access::kReadWrite);
    ASSERT_TRUE(record.ok());
    ASSERT_TRUE(record.value()->Seek(2).ok());
    ASSERT_TRUE(WriteText(*record.value(), "ab").ok());
    ASSERT_TRUE(WriteText(*record.value(), "c").ok());  // the position moved on past the held bytes
    ASSERT_TRUE(record.value()->Close().ok());
  }
  EXPECT_EQ(dir.ReadFile("OLD.BBS"), "yesterday");
  EXPECT_EQ(dir.ReadFile("REC.DAT"), "0123456789");
  EXPECT_EQ(dir.Names().size(), 3u);  // the new bulletin waits under its temporary name

  // Bytes no held write touches are read at once (the flush has not ended).
  EXPECT_EQ(ReadAt(files, dir.path() + "/REC.DAT", 6, 4), "6789");
  EXPECT_TRUE(held.holding());

  earlier.Open();
  EXPECT_EQ(ReadAt(files, dir.path() + "/REC.DAT", 1, 4), "1abc");
  EXPECT_EQ(dir.ReadFile("OLD.BBS"), "today\r\n");

  // A bulletin held to take its place is there for whoever opens it.
  HeldFlushGate another(held);
  auto fresh = BulletinWriter::Create(files, dir.path() + "/NEW.BBS");
  ASSERT_TRUE(fresh.ok());
  ASSERT_TRUE(fresh.value().Line("new").ok());
  ASSERT_TRUE(fresh.value().Close().ok());
  EXPECT_FALSE(std::filesystem::exists(dir.Host("NEW.BBS")));
  another.Open();
  EXPECT_EQ(ReadAt(files, dir.path() + "/NEW.BBS", 0, 10), "new\r\n");

  ASSERT_TRUE(held.EndRun().ok());
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"NEW.BBS", "OLD.BBS", "REC.DAT"}));
}

// A failed flush ends the run there: the bulletins and records after it are
// never written, their temporary files are gone, and its error is the one.
TEST(PosixFileSystem, NothingHeldBehindAFailedFlushIsWritten) {
  TempDir dir;
  dir.WriteFile("OLD.BBS", "yesterday");
  dir.WriteFile("REC.DAT", "0123456789");
  HeldEffects held;
  PosixFileSystem files;
  files.HoldEffectsIn(&held);
  HeldFlushGate earlier(held, MakeDosError(kDiskWriteError, "closing", "EARLIER.BBS"));

  auto writer = BulletinWriter::Create(files, dir.path() + "/OLD.BBS");
  ASSERT_TRUE(writer.ok());
  ASSERT_TRUE(writer.value().Line("today").ok());
  ASSERT_TRUE(writer.value().Close().ok());
  auto record = files.Open(dir.path() + "/REC.DAT", Access::kReadWrite);
  ASSERT_TRUE(record.ok());
  ASSERT_TRUE(WriteText(*record.value(), "ab").ok());
  earlier.Open();
  ASSERT_FALSE(held.WaitForAll().ok());
  // Once the failure is known the run's next bulletin stops it.
  auto next = BulletinWriter::Create(files, dir.path() + "/NEXT.BBS");
  ASSERT_FALSE(next.ok());
  EXPECT_EQ(next.error().path, "EARLIER.BBS");

  const Status finished = held.EndRun();
  ASSERT_FALSE(finished.ok());
  EXPECT_EQ(finished.error().path, "EARLIER.BBS");
  ASSERT_TRUE(record.value()->Close().ok());
  EXPECT_EQ(dir.ReadFile("OLD.BBS"), "yesterday");
  EXPECT_EQ(dir.ReadFile("REC.DAT"), "0123456789");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"OLD.BBS", "REC.DAT"}));
}

// What a signal handler does for a run ended by a signal.
TEST(BulletinWriter, UnfinishedReplacementsCanBeDiscardedAtOnce) {
  TempDir dir;
  PosixFileSystem files;
  dir.WriteFile("A.BBS", "old");
  auto first = BulletinWriter::Create(files, dir.path() + "/A.BBS");
  auto second = BulletinWriter::Create(files, dir.path() + "/B.BBS");
  ASSERT_TRUE(first.ok() && second.ok());
  ASSERT_TRUE(first.value().Line("new").ok());
  EXPECT_EQ(dir.Names().size(), 3u);
  DiscardUnfinishedReplacements();
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"A.BBS"});
  EXPECT_FALSE(first.value().Close().ok());  // nothing left to put in place
  EXPECT_EQ(dir.ReadFile("A.BBS"), "old");
}

TEST(BulletinWriter, WritesThroughLinksAndDevicesInPlace) {
  TempDir dir;
  PosixFileSystem files;
  dir.WriteFile("real.bbs", "old");
  ASSERT_EQ(::symlink("real.bbs", dir.Host("LINK.BBS").c_str()), 0);
  dir.WriteFile("one.bbs", "old");
  ASSERT_EQ(::link(dir.Host("one.bbs").c_str(), dir.Host("TWO.BBS").c_str()), 0);
  for (const std::string& path : {dir.path() + "/LINK.BBS", dir.path() + "/TWO.BBS", std::string("/dev/null")}) {
    auto writer = BulletinWriter::Create(files, path);
    ASSERT_TRUE(writer.ok()) << path;
    ASSERT_TRUE(writer.value().Line("new").ok()) << path;
    ASSERT_TRUE(writer.value().Close().ok()) << path;
  }
  struct stat info;
  ASSERT_EQ(::lstat(dir.Host("LINK.BBS").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(dir.ReadFile("real.bbs"), "new\r\n");
  EXPECT_EQ(dir.ReadFile("one.bbs"), "new\r\n");  // both names still share the file
  ASSERT_EQ(::stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// Runs `body` where permissions bind: as is, or under root in a child process
// that has become the unprivileged user 65534 and owns `dir`. Gives false when
// the child's checks failed.
bool WherePermissionsBind(const TempDir& dir, const std::function<void()>& body) {
  if (::geteuid() != 0) {
    body();
    return true;
  }
  constexpr uid_t kNobody = 65534;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    if (::lchown(entry.path().c_str(), kNobody, kNobody) != 0) return false;
  }
  if (::chown(dir.path().c_str(), kNobody, kNobody) != 0) return false;
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
    body();
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(BulletinWriter, AFolderThatTakesNoNewFileStillGetsAWritableBulletin) {
  TempDir dir;
  dir.WriteFile("out/WHO.BBS", "old");
  const bool passed = WherePermissionsBind(dir, [&] {
    PosixFileSystem files;
    ::chmod(dir.Host("out").c_str(), 0555);
    auto writer = BulletinWriter::Create(files, dir.path() + "/out/WHO.BBS");
    auto missing = BulletinWriter::Create(files, dir.path() + "/out/NEW.BBS");
    ::chmod(dir.Host("out").c_str(), 0755);
    ASSERT_TRUE(writer.ok());
    ASSERT_TRUE(writer.value().Line("new").ok());
    ASSERT_TRUE(writer.value().Close().ok());
    EXPECT_EQ(dir.ReadFile("out/WHO.BBS"), "new\r\n");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code, kAccessDenied);
  });
  EXPECT_TRUE(passed) << "the checks above failed";
}

TEST(BulletinWriter, AWriteProtectedBulletinStaysRefused) {
  TempDir dir;
  dir.WriteFile("WHO.BBS", "kept");
  ::chmod(dir.Host("WHO.BBS").c_str(), 0444);
  const bool passed = WherePermissionsBind(dir, [&] {
    PosixFileSystem files;
    auto writer = BulletinWriter::Create(files, dir.path() + "/WHO.BBS");
    ASSERT_FALSE(writer.ok());
    EXPECT_EQ(writer.error().code, kAccessDenied);
    EXPECT_EQ(dir.ReadFile("WHO.BBS"), "kept");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"WHO.BBS"});
  });
  EXPECT_TRUE(passed) << "the checks above failed";
}

// Inputs that would block a read (or never end) are refused at once, naming the file.
TEST(PosixFileSystem, OpensOnlyRegularFiles) {
  TempDir dir;
  PosixFileSystem files;
  ASSERT_EQ(::mkfifo(dir.Host("fifo").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/dev/zero", dir.Host("zero").c_str()), 0);
  struct Socket {
    ~Socket() {
      if (fd >= 0) ::close(fd);
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  } sock;
  ASSERT_GE(sock.fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = dir.Host("sock");
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
  ASSERT_EQ(::bind(sock.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  for (const char* name : {"fifo", "zero", "sock"}) {
    for (Access access : {Access::kRead, Access::kReadWrite}) {
      auto file = files.Open(dir.path() + "/" + name, access);
      ASSERT_FALSE(file.ok()) << name;
      EXPECT_EQ(file.error().code, kAccessDenied) << name;
      EXPECT_EQ(file.error().path, dir.path() + "/" + name);
    }
    auto lock = files.LockFile(dir.path() + "/" + name);
    ASSERT_FALSE(lock.ok()) << name;
    EXPECT_EQ(lock.error().code, kAccessDenied) << name;
  }
  // Outputs may still be devices.
  auto device = files.Create("/dev/null");
  ASSERT_TRUE(device.ok());
  EXPECT_TRUE(WriteText(*device.value(), "x").ok());
}

TEST(PosixFileSystem, ALockIsExclusiveUntilReleased) {
  TempDir dir;
  dir.WriteFile("QUORIXNT.CFG", "settings");
  PosixFileSystem first;
  PosixFileSystem second;
  auto held = first.LockFile(dir.path() + "/quorixnt.cfg");
  ASSERT_TRUE(held.ok());
  {
    // Opening and closing the file again, as the node updates do, keeps the lock.
    auto other = first.Open(dir.path() + "/QUORIXNT.CFG", Access::kReadWrite);
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE(other.value()->Close().ok());
  }
  auto refused = second.LockFile(dir.path() + "/QUORIXNT.CFG");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, kSharingViolation);
  EXPECT_EQ(refused.error().operation, kLockingOperation);
  held = Result<std::unique_ptr<FileLock>>(std::unique_ptr<FileLock>());
  EXPECT_TRUE(second.LockFile(dir.path() + "/QUORIXNT.CFG").ok());
}

// Positioned reads: from any offset, fewer bytes only at the end, the file's
// own position left alone, and several threads reading one file at once.
TEST(PosixFileSystem, ReadsAtOffsetsSideBySide) {
  TempDir dir;
  std::string bytes;
  for (int i = 0; i < 100000; ++i) bytes.push_back(static_cast<char>(i % 251));
  dir.WriteFile("ALLFILES.DAT", bytes);
  PosixFileSystem files;
  auto file = files.Open(dir.path() + "/ALLFILES.DAT", Access::kRead);
  ASSERT_TRUE(file.ok());
  File& open = *file.value();
  ASSERT_TRUE(open.ReadsAtOffsets());
  std::string piece(10, '\0');
  ASSERT_TRUE(open.Read(std::as_writable_bytes(std::span(piece))).ok());
  auto at_end = open.ReadAt(99995, std::as_writable_bytes(std::span(piece)));
  ASSERT_TRUE(at_end.ok());
  EXPECT_EQ(at_end.value(), 5u);
  EXPECT_EQ(piece.substr(0, 5), bytes.substr(99995));
  ASSERT_TRUE(open.Read(std::as_writable_bytes(std::span(piece))).ok());
  EXPECT_EQ(piece, bytes.substr(10, 10));  // the position was not moved

  std::vector<std::string> seen(8, std::string(12345, '\0'));
  std::vector<std::thread> readers;
  for (std::size_t t = 0; t < seen.size(); ++t) {
    readers.emplace_back([&open, &seen, t] {
      auto got = open.ReadAt(t * 11111, std::as_writable_bytes(std::span(seen[t])));
      if (!got.ok() || got.value() != seen[t].size()) seen[t].clear();
    });
  }
  for (std::thread& reader : readers) reader.join();
  for (std::size_t t = 0; t < seen.size(); ++t) EXPECT_TRUE(seen[t] == bytes.substr(t * 11111, 12345)) << t;
}

// The handlers that remove unfinished bulletins run on the main thread only:
// worker threads begin with the run's signals held back, and starting them
// leaves the main thread's own mask as it was.
TEST(RunSignals, WorkerThreadsLeaveThemToTheMainThread) {
  auto held = [](int signal_number) {
    sigset_t mask;
    return ::pthread_sigmask(SIG_SETMASK, nullptr, &mask) == 0 && sigismember(&mask, signal_number) == 1;
  };
  struct MaskProbe final : TaskPool::Job {
    std::function<bool(int)> held;
    bool all_held = false;
    void Run() override { all_held = held(SIGINT) && held(SIGTERM) && held(SIGHUP); }
  };
  ASSERT_FALSE(held(SIGTERM));
  TaskPool pool(2);
  ASSERT_GT(pool.size(), 0u);
  auto probe = std::make_shared<MaskProbe>();
  probe->held = held;
  pool.Submit(probe);
  pool.Wait(*probe);
  EXPECT_TRUE(probe->all_held);
  EXPECT_FALSE(held(SIGINT) || held(SIGTERM) || held(SIGHUP));
}

}  // namespace
}  // namespace quorix
