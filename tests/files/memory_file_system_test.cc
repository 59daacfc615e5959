/*
 * Checks the in-memory file system that other tests use in place of a real disk. Files are seeded
 * with AddFile, used through the same open, create, search and lock calls as real ones, and then
 * inspected with Contents and WrittenFiles. Lookups ignore letter case while the stored spelling
 * is kept. Failures are arranged beforehand by kind of call, path and turn, and a file made with
 * CreateWhole replaces its target only at a successful Close.
 */
#include "tests/support/memory_file_system.h"

#include <gtest/gtest.h>

#include <string>

namespace quorix {
namespace {

using testing::FileCall;
using testing::MemoryFileSystem;

// One Read of at most 64 bytes, enough for the short contents used here; a failed read gives empty
// text.
std::string ReadAll(File& file) {
  std::string text(64, '\0');
  auto got = file.Read(std::as_writable_bytes(std::span(text.data(), text.size())));
  text.resize(got.ok() ? got.value() : 0);
  return text;
}

TEST(MemoryFileSystem, NamesFollowTheDosRules) {
  MemoryFileSystem files;
  // Adding a file also makes its directory exist, which the checks below depend on. The hidden
  // attribute does not keep the file from being opened.
  files.AddFile("C:\\BBS\\makewild.dat", "host", 0, testing::attribute::kHidden);
  files.AddFile("C:\\BBS\\Activity.007", "log");
  auto opened = files.Open("c:/bbs\\MAKEWILD.DAT", Access::kRead);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(ReadAll(*opened.value()), "host");
  EXPECT_EQ(files.Search("C:\\BBS\\ACTIVITY.00?").value(), std::optional<std::string>("Activity.007"));
  EXPECT_EQ(files.Search("C:\\NONE\\X").value(), std::nullopt);
  // A missing name in a known directory, a missing directory, a drive that holds nothing, and a
  // directory opened as a file: the same codes the native file system gives.
  EXPECT_EQ(files.Open("C:\\BBS\\NONE", Access::kRead).error().code, kFileNotFound);
  EXPECT_EQ(files.Open("C:\\NONE\\X", Access::kRead).error().code, kPathNotFound);
  EXPECT_EQ(files.Open("D:\\X", Access::kRead).error().code, kPathNotFound);
  EXPECT_EQ(files.Open("C:\\BBS", Access::kRead).error().code, kAccessDenied);

  files.AddFile("C:\\BBS\\LOCKED.DAT", "", 0, testing::attribute::kReadOnly);
  EXPECT_EQ(files.Create("c:\\bbs\\locked.dat").error().code, kAccessDenied);
  EXPECT_EQ(files.Open("C:\\BBS\\LOCKED.DAT", Access::kReadWrite).error().code, kAccessDenied);

  auto created = files.Create("c:\\bbs\\ACTIVITY.007");  // replaces the file of that name
  ASSERT_TRUE(created.ok());
  ASSERT_TRUE(WriteText(*created.value(), "new").ok());
  ASSERT_TRUE(created.value()->Close().ok());
  EXPECT_EQ(files.Contents("C:\\BBS\\Activity.007"), "new");
  // Lists what was written through the interface under its stored spelling; the seeded files and
  // the refused LOCKED.DAT are absent.
  EXPECT_EQ(files.WrittenFiles(), (std::map<std::string, std::string>{{"C:\\BBS\\Activity.007", "new"}}));
}

TEST(MemoryFileSystem, FailsOnlyTheChosenCall) {
  MemoryFileSystem files;
  files.AddFile("OUT\\A.BBS", "");
  // The number is the turn that fails, counted separately for each kind of call: the first open
  // fails and the second works, then the first write works, the second fails and the third works
  // again.
  files.FailCall(FileCall::kWrite, "out\\a.bbs", 2, kDiskWriteError);
  files.FailCall(FileCall::kOpen, "OUT\\A.BBS", 1, kTooManyOpenFiles);
  EXPECT_EQ(files.Open("OUT\\A.BBS", Access::kWrite).error().code, kTooManyOpenFiles);
  auto file = files.Open("OUT\\A.BBS", Access::kWrite);
  ASSERT_TRUE(file.ok());
  EXPECT_TRUE(WriteText(*file.value(), "one").ok());
  const Status second = WriteText(*file.value(), "two");
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().code, kDiskWriteError);
  EXPECT_EQ(second.error().operation, "writing");
  EXPECT_TRUE(WriteText(*file.value(), "three").ok());
  EXPECT_EQ(files.Contents("OUT\\A.BBS"), "onethree");  // the failed write changed nothing
}

TEST(MemoryFileSystem, AWholeFileAppearsOnlyWhenClosed) {
  MemoryFileSystem files;
  files.AddFile("OUT\\Who.Bbs", "old");
  {
    // One target exists and one does not. Dropping the file objects without Close must leave the
    // first unchanged and the second uncreated.
    auto kept = files.CreateWhole("OUT\\WHO.BBS");
    ASSERT_TRUE(kept.ok());
    ASSERT_TRUE(WriteText(*kept.value(), "cut").ok());
    auto fresh = files.CreateWhole("OUT\\NEW.BBS");
    ASSERT_TRUE(fresh.ok());
    ASSERT_TRUE(WriteText(*fresh.value(), "cut").ok());
    EXPECT_EQ(files.Contents("OUT\\WHO.BBS"), "old");
  }  // destroyed unclosed
  EXPECT_EQ(files.Contents("OUT\\WHO.BBS"), "old");
  EXPECT_EQ(files.Contents("OUT\\NEW.BBS"), std::nullopt);
  EXPECT_TRUE(files.WrittenFiles().empty());

  // The failure applies to one Close only: the first attempt loses its new text and keeps "old",
  // and the same steps repeated put "new" in place.
  files.FailCall(FileCall::kClose, "OUT\\WHO.BBS", 1, kDiskWriteError);
  for (int attempt = 1; attempt <= 2; ++attempt) {
    auto whole = files.CreateWhole("out\\who.bbs");
    ASSERT_TRUE(whole.ok());
    ASSERT_TRUE(WriteText(*whole.value(), "new").ok());
    EXPECT_EQ(whole.value()->Close().ok(), attempt == 2);
    EXPECT_EQ(files.Contents("OUT\\WHO.BBS"), attempt == 1 ? "old" : "new");
  }
  EXPECT_EQ(files.WrittenFiles(), (std::map<std::string, std::string>{{"OUT\\Who.Bbs", "new"}}));
}

TEST(MemoryFileSystem, LocksConflictUntilReleased) {
  MemoryFileSystem files;
  files.AddFile("QUORIXNT.CFG", "");
  auto held = files.LockFile("quorixnt.cfg");
  ASSERT_TRUE(held.ok());
  auto refused = files.LockFile("QUORIXNT.CFG");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, kSharingViolation);
  // Assigning an empty pointer destroys the first lock, and that is what releases it.
  held = Result<std::unique_ptr<FileLock>>(std::unique_ptr<FileLock>());
  EXPECT_TRUE(files.LockFile("QUORIXNT.CFG").ok());
  EXPECT_EQ(files.LockFile("NONE.CFG").error().code, kFileNotFound);
}

}  // namespace
}  // namespace quorix
