#include "common/directory_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

#include "common/dos_path.h"
#include "common/posix_file_system.h"
#include "tests/support/temp_dir.h"

namespace quorix {
namespace {

using testing::TempDir;

// Random names over a few letters in both cases, so that many fold alike.
std::string RandomName(std::mt19937& random) {
  static const std::string letters = "aAbB.~";
  std::uniform_int_distribution<int> length(1, 4), letter(0, static_cast<int>(letters.size()) - 1);
  std::string name;
  for (int i = length(random); i > 0; --i) name.push_back(letters[letter(random)]);
  return name;
}

// The cache picks what a read of the whole directory would pick, before and
// after entries are added and removed, and reads the directory only once.
TEST(DirectoryCache, PicksAsAFullReadDoesAndReadsOnce) {
  std::mt19937 random(99);
  std::vector<std::string> entries = {".", ".."};
  for (int i = 0; i < 300; ++i) {
    const std::string name = RandomName(random);
    // A directory cannot hold the same name twice, though names that differ just in case may both
    // occur.
    if (std::find(entries.begin(), entries.end(), name) == entries.end()) entries.push_back(name);
  }
  std::shuffle(entries.begin(), entries.end(), random);
  int reads = 0;
  // The callback adds the starting names, which the rounds below leave alone, so a second read
  // would lose the changes made since, besides raising the count.
  DirectoryCache cache([&](const std::string&, const std::function<void(std::string_view)>& add) {
    ++reads;
    for (const std::string& entry : entries) add(entry);
    return true;
  });
  std::vector<std::string> current = entries;
  for (int round = 0; round < 400; ++round) {
    const std::string name = RandomName(random);
    // Rounds divisible by 5 end the name in a star, other multiples of 7 start it with a question
    // mark, and the rest look for the plain name.
    const std::string pattern = round % 5 == 0 ? name + "*" : round % 7 == 0 ? "?" + name : name;
    const bool search = round % 2 == 0;
    const auto expected = search ? PickDosSearchEntry(current, pattern) : PickDosEntry(current, pattern);
    EXPECT_EQ(cache.Find("key", "dir", pattern, search), expected) << pattern << (search ? " (search)" : "");
    const std::string changed = RandomName(random);
    const auto held = std::find(current.begin(), current.end(), changed);
    // A name is added when absent and removed when present, as in a real directory; rounds with
    // remainder 2 change nothing.
    if (round % 3 == 0 && held == current.end()) {
      cache.Added("key", changed);
      current.push_back(changed);
    } else if (round % 3 == 1 && held != current.end()) {
      cache.Removed("key", changed);
      current.erase(held);
    }
  }
  EXPECT_EQ(reads, 1);
}

TEST(DirectoryCache, ADirectoryThatCannotBeReadIsTriedAgain) {
  int reads = 0;
  DirectoryCache cache([&](const std::string&, const std::function<void(std::string_view)>& add) {
    // Were the failed read kept as an empty directory, the second Find with the same key would
    // give nothing as well.
    if (++reads == 1) return false;
    add("Late.Txt");
    return true;
  });
  EXPECT_EQ(cache.Find("key", "dir", "LATE.TXT", false), std::nullopt);
  EXPECT_EQ(cache.Find("key", "dir", "LATE.TXT", false), "Late.Txt");
  EXPECT_EQ(reads, 2);
}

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
