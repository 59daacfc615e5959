/*
 * Checks the directory cache against a simple model. The reader passed to the cache lists names
 * held in memory and counts its calls, so a needless or missing read shows up in the count.
 * Lookups are compared with the pick functions run over a plain vector that receives the same
 * changes.
 */
#include "files/directory_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "files/dos_path.h"

namespace quorix {
namespace {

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
    // Names are unique by exact spelling, as in a directory; a duplicate would survive the single
    // erase below.
    if (std::find(entries.begin(), entries.end(), name) == entries.end()) entries.push_back(name);
  }
  std::shuffle(entries.begin(), entries.end(), random);
  int reads = 0;
  DirectoryCache cache([&](const std::string&, const std::function<void(std::string_view)>& add) {
    ++reads;
    for (const std::string& entry : entries) add(entry);
    return true;
  });
  // Only this copy follows the changes. The reader keeps listing the old entries, so a second read
  // would also bring stale names.
  std::vector<std::string> current = entries;
  for (int round = 0; round < 400; ++round) {
    const std::string name = RandomName(random);
    // Round 35 gets the "*" form, since multiples of 5 are tested first. Odd rounds such as 5 and
    // 7 pass wildcards to the non-search lookup too.
    const std::string pattern = round % 5 == 0 ? name + "*" : round % 7 == 0 ? "?" + name : name;
    const bool search = round % 2 == 0;
    const auto expected = search ? PickDosSearchEntry(current, pattern) : PickDosEntry(current, pattern);
    EXPECT_EQ(cache.Find("key", "dir", pattern, search), expected) << pattern << (search ? " (search)" : "");
    const std::string changed = RandomName(random);
    const auto held = std::find(current.begin(), current.end(), changed);
    // The cache is told of real changes only: an absent name is added, a held one removed, and
    // every third round changes nothing. The next rounds' lookups check the effect.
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
    // A failed read must not be kept as an empty directory, or the second lookup under the same
    // key would miss as well.
    if (++reads == 1) return false;
    add("Late.Txt");
    return true;
  });
  EXPECT_EQ(cache.Find("key", "dir", "LATE.TXT", false), std::nullopt);
  EXPECT_EQ(cache.Find("key", "dir", "LATE.TXT", false), "Late.Txt");
  EXPECT_EQ(reads, 2);
}

}  // namespace
}  // namespace quorix
