// Name lookups of the POSIX file layer through its directory cache, on a
// case-sensitive tree holding several spellings of one name.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "files/posix_file_system.h"
#include "tests/support/temp_dir.h"

namespace quorix {
namespace {

using testing::TempDir;

class CachedLookups : public ::testing::Test {
 protected:
  void SetUp() override {
    // A crowded folder with three spellings of one name, none of them upper case.
    for (int i = 0; i < 3000; ++i) dir_.WriteFile("bbs/f" + std::to_string(i) + ".dat", "");
    dir_.WriteFile("bbs/activity.001", "lower");
    dir_.WriteFile("bbs/Activity.001", "mixed");
    dir_.WriteFile("bbs/aCTIVITY.001", "odd");
    files_ = std::make_unique<PosixFileSystem>([this](char letter) -> std::optional<std::string> {
      if (letter == 'C') return dir_.path();
      return std::nullopt;
    });
  }

  std::optional<std::string> Found(const std::string& dos_path) {
    auto found = files_->Search(dos_path);
    EXPECT_TRUE(found.ok()) << dos_path;
    return found.ok() ? found.value() : std::nullopt;
  }

  TempDir dir_;
  std::unique_ptr<PosixFileSystem> files_;
};

TEST_F(CachedLookups, TheFirstCaseInsensitiveMatchInByteOrderAmongMany) {
  EXPECT_EQ(Found("C:\\BBS\\ACTIVITY.001"), "Activity.001");
  EXPECT_EQ(Found("C:\\BBS\\activity.001"), "activity.001");  // an exact match wins
  EXPECT_EQ(Found("C:\\BBS\\F2999.DAT"), "f2999.dat");
  EXPECT_EQ(Found("C:\\BBS\\ACTIVITY.002"), std::nullopt);
  EXPECT_EQ(Found("C:\\BBS\\ACT*.0?1"), "Activity.001");
  // The name in capitals is the first spelling in byte order.
  dir_.WriteFile("bbs/node.log", "");
  dir_.WriteFile("bbs/NODE.LOG", "");
  EXPECT_EQ(Found("C:\\BBS\\Node.Log"), "NODE.LOG");
}

TEST_F(CachedLookups, FilesCreatedAfterACachedMissAreFound) {
  ASSERT_EQ(Found("C:\\BBS\\NEW.BBS"), std::nullopt);  // the folder is now known without it
  auto created = files_->Create("C:\\bbs\\New.Bbs");
  ASSERT_TRUE(created.ok());
  ASSERT_TRUE(created.value()->Close().ok());
  EXPECT_EQ(Found("C:\\BBS\\NEW.BBS"), "New.Bbs");
  EXPECT_TRUE(files_->Open(dir_.path() + "/bbs/./NEW.BBS", Access::kRead).ok());  // the folder by another path

  // Another program's file is found when its letter case matches exactly.
  dir_.WriteFile("bbs/OTHER.DAT", "");
  EXPECT_EQ(Found("C:\\BBS\\OTHER.DAT"), "OTHER.DAT");

  // A deleted entry is no longer picked: the next spelling in byte order is.
  ASSERT_TRUE(files_->Delete("C:\\BBS\\Activity.001").ok());
  EXPECT_EQ(Found("C:\\BBS\\ACTIVITY.001"), "aCTIVITY.001");
}

}  // namespace
}  // namespace quorix
