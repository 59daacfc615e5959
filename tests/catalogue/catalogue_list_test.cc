/*
 * Checks the sort keys of the catalogue list and the order they give. SortKey joins area and name,
 * MakeSortItem packs the key with its record number, and OrderedItems from the fixture sorts the
 * items, after which the tests compare record numbers only. Small cases fix one ordering rule
 * each, and a long random list is compared with a plain insertion walk that serves as the model.
 */
#include "catalogue/catalogue_list.h"

#include <gtest/gtest.h>

#include <list>
#include <random>

#include "catalogue/file_record.h"
#include "tests/catalogue/catalogue_fixture.h"
#include "tests/support/memory_file_system.h"

namespace quorix {
namespace {

using testing::FileRecordBytes;
using testing::TestFile;
using testing::Rec;
using testing::TempDir;

TEST(SortKey, AreaIsThreeDigitsAndZerosForFourOrMore) {
  // Numbers of four or more digits share "000" with area 0, so their files are listed among those
  // of area 0, ahead of area 1.
  const std::vector<std::pair<unsigned, std::string>> cases = {
      {0, "000"}, {7, "007"}, {42, "042"}, {512, "512"}, {999, "999"}, {1000, "000"}, {65535, "000"}};
  for (const auto& [number, text] : cases) EXPECT_EQ(SortKey(number, "").view(), text) << number;
}

// The items of the keys, added in record order (records 2, 3, ...), put in list order.
std::vector<SortItem> Ordered(const std::vector<FixedString<kSortKeyCapacity>>& keys) {
  std::vector<SortItem> items;
  // Numbering starts at 2 because the first record of the file is not a listed one.
  std::uint32_t record = 2;
  for (const auto& key : keys) items.push_back(MakeSortItem(key.view(), record++));
  return testing::OrderedItems(items);
}

std::vector<std::uint32_t> RecordsOf(const std::vector<SortItem>& items) {
  std::vector<std::uint32_t> records;
  for (const SortItem& item : items) records.push_back(item.record);
  return records;
}

TEST(CatalogueOrder, OrdersByAreaThenNameInUnsignedByteOrder) {
  struct Case {
    const char* what;
    std::vector<std::pair<unsigned, std::string>> files;  // in reading order, records 2, 3, ...
    std::vector<std::uint32_t> listed;
  };
  // In the first case the keys are "010A.ZIP" (record 2) and "002B.ZIP" (record 3), so 3 comes
  // first; without the padding, "10" would sort before "2". Names with a zero character are built
  // with a count, as a plain literal would end there.
  const std::vector<Case> cases = {
      {"area number before name", {{10, "A.ZIP"}, {2, "B.ZIP"}}, {3, 2}},
      {"full stop below digits and letters", {{1, "AB.ZIP"}, {1, "A1.ZIP"}, {1, "A.ZIP"}}, {4, 3, 2}},
      {"upper case before lower case", {{1, "a.zip"}, {1, "Z.ZIP"}}, {3, 2}},
      {"shorter prefix first", {{1, "AB"}, {1, "A"}}, {3, 2}},
      {"bytes above 7Fh after ASCII", {{1, "\x80.ZIP"}, {1, "z.zip"}}, {3, 2}},
      {"equal keys: the later record first", {{1, "A.ZIP"}, {1, "B.ZIP"}, {1, "A.ZIP"}}, {4, 2, 3}},
      {"a zero character after the shorter", {{1, std::string("A\0", 2)}, {1, "A"}, {1, std::string("A\0B", 3)}}, {3, 2, 4}},
      {"a zero character below every other", {{1, "A\x01"}, {1, std::string("A\0\xFF", 3)}}, {3, 2}},
      {"a character of the second word decides", {{1, "ABCDEFGZ"}, {1, "ABCDEFGY"}}, {3, 2}},
  };
  for (const Case& c : cases) {
    std::vector<FixedString<kSortKeyCapacity>> keys;
    for (const auto& [area, name] : c.files) keys.push_back(SortKey(area, name));
    EXPECT_EQ(RecordsOf(Ordered(keys)), c.listed) << c.what;
  }
}

TEST(SortKey, IsPaddedAreaAndNameCutToSixteen) {
  EXPECT_EQ(SortKey(2, "B.ZIP").view(), "002B.ZIP");
  // Three digits leave room for 13 characters of the name, so names that differ only after those
  // get equal keys.
  EXPECT_EQ(SortKey(42, "ABCDEFGHIJKLMNOP").view(), "042ABCDEFGHIJKLM");
}

// The list as a linear insertion walk builds it: each new entry goes before
// the first entry whose key is not smaller.
std::vector<std::uint32_t> InsertionWalkOrder(
    const std::vector<std::pair<std::string, std::uint32_t>>& added) {
  std::list<std::pair<std::string, std::uint32_t>> list;
  for (const auto& entry : added) {
    // Stopping at the first key that is not smaller puts a new entry ahead of its equals, hence
    // the later record first. std::string compares its characters as unsigned bytes, as the list
    // must.
    auto place = list.begin();
    while (place != list.end() && place->first < entry.first) ++place;
    list.insert(place, entry);
  }
  std::vector<std::uint32_t> records;
  for (const auto& entry : list) records.push_back(entry.second);
  return records;
}

TEST(CatalogueOrder, OrderEqualsTheInsertionWalkOnManyDuplicates) {
  std::mt19937 random(1234);
  std::uniform_int_distribution<int> area(1, 4), letter(0, 6), length(0, 3);
  // The count of 7 keeps the zero character as one of the letters.
  const std::string letters("Aa.1\x80Z\0", 7);
  std::vector<FixedString<kSortKeyCapacity>> keys;
  std::vector<std::pair<std::string, std::uint32_t>> added;
  for (std::uint32_t record = 2; record < 2000; ++record) {
    std::string name;
    // With the area and up to three more letters this makes at most 3 + 10 + 3 = 16 characters, so
    // nothing is cut off.
    if (record % 2 == 0) name = "ABCDEFGHIJ";  // the rest of the key in its second word
    for (int i = length(random); i > 0; --i) name.push_back(letters[letter(random)]);
    const auto key = SortKey(area(random), name);
    keys.push_back(key);
    added.emplace_back(key.str(), record);
  }
  const std::vector<SortItem> ordered = Ordered(keys);
  EXPECT_EQ(RecordsOf(ordered), InsertionWalkOrder(added));
  // Records start at 2, so record n was added at index n - 2. This also shows that KeyOf gets the
  // whole key back from an item, zero characters included.
  for (const SortItem& item : ordered) EXPECT_EQ(KeyOf(item).str(), added[item.record - 2].first);
}

}  // namespace
}  // namespace quorix
