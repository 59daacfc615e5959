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
  const std::vector<std::pair<unsigned, std::string>> cases = {
      {0, "000"}, {7, "007"}, {42, "042"}, {512, "512"}, {999, "999"}, {1000, "000"}, {65535, "000"}};
  for (const auto& [number, text] : cases) EXPECT_EQ(SortKey(number, "").view(), text) << number;
}

std::vector<std::uint32_t> OrderOf(CatalogueList& list) {
  std::vector<std::uint32_t> records;
  for (const CatalogueEntry& entry : list.Ordered()) records.push_back(entry.record);
  return records;
}

TEST(CatalogueList, OrdersByAreaThenNameInUnsignedByteOrder) {
  struct Case {
    const char* what;
    std::vector<std::pair<unsigned, std::string>> files;  // in reading order, records 2, 3, ...
    std::vector<std::uint32_t> listed;
  };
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
    CatalogueList list;
    std::uint32_t record = 2;
    for (const auto& [area, name] : c.files) list.Add(SortKey(area, name), record++);
    EXPECT_EQ(OrderOf(list), c.listed) << c.what;
  }
}

TEST(SortKey, IsPaddedAreaAndNameCutToSixteen) {
  EXPECT_EQ(SortKey(2, "B.ZIP").view(), "002B.ZIP");
  EXPECT_EQ(SortKey(42, "ABCDEFGHIJKLMNOP").view(), "042ABCDEFGHIJKLM");
}

// The list as a linear insertion walk builds it: each new entry goes before
// the first entry whose key is not smaller.
std::vector<std::uint32_t> InsertionWalkOrder(
    const std::vector<std::pair<std::string, std::uint32_t>>& added) {
  std::list<std::pair<std::string, std::uint32_t>> list;
  for (const auto& entry : added) {
    auto place = list.begin();
    while (place != list.end() && place->first < entry.first) ++place;
    list.insert(place, entry);
  }
  std::vector<std::uint32_t> records;
  for (const auto& entry : list) records.push_back(entry.second);
  return records;
}

TEST(CatalogueList, OrderEqualsTheInsertionWalkOnManyDuplicates) {
  std::mt19937 random(1234);
  std::uniform_int_distribution<int> area(1, 4), letter(0, 6), length(0, 3);
  const std::string letters("Aa.1\x80Z\0", 7);
  CatalogueList list;
  std::vector<std::pair<std::string, std::uint32_t>> added;
  for (std::uint32_t record = 2; record < 2000; ++record) {
    std::string name;
    if (record % 2 == 0) name = "ABCDEFGHIJ";  // the rest of the key in its second word
    for (int i = length(random); i > 0; --i) name.push_back(letters[letter(random)]);
    const auto key = SortKey(area(random), name);
    list.Add(key, record);
    added.emplace_back(key.str(), record);
  }
  EXPECT_EQ(OrderOf(list), InsertionWalkOrder(added));
  for (const CatalogueEntry& entry : list.Ordered()) EXPECT_EQ(entry.key.str(), added[entry.record - 2].first);
}

// "F" and the record number: the name of file Fn at record n (F39's fills its field).
std::string FileName(std::uint32_t record) {
  if (record == 39) return "F39.LONGNAME";  // the whole field
  std::string name = "F";
  name += std::to_string(record);
  return name;
}

// The description of file Fn: n * 2 characters up to the whole field, and
// none for F2, so that packed files of every length sit side by side.
std::string Description(std::uint32_t record) {
  if (record == 2) return {};
  return std::string(std::min<std::size_t>(record * 2, 64), static_cast<char>('a' + record % 26));
}

class ListedRecordsTest : public ::testing::Test {
 protected:
  // "allfiles.dat" of record 0 and files F2 to F40, file Fn at record n with
  // size n, area n + 300, n + 1000 downloads.
  void SetUp() override {
    std::string bytes = FileRecordBytes(Rec("R0"));
    for (std::uint32_t n = 2; n <= 40; ++n) {
      bytes += FileRecordBytes(Rec(FileName(n), static_cast<std::int32_t>(n), static_cast<std::uint16_t>(n + 300),
                                   static_cast<std::uint16_t>(n + 1000), Description(n)));
    }
    dir_.WriteFile("allfiles.dat", bytes);
    auto file = files_.Open(dir_.Host("allfiles.dat"), Access::kRead);
    ASSERT_TRUE(file.ok());
    file_ = std::move(file).value();
  }

  TempDir dir_;
  NativeFileSystem files_;
  std::unique_ptr<File> file_;
};

TEST_F(ListedRecordsTest, GivesEachEntrysRecordInListOrderAcrossChunksAndBlocks) {
  std::vector<CatalogueEntry> entries;
  for (std::uint32_t record : {40u, 2u, 17u, 3u, 39u, 5u, 30u, 4u, 20u, 11u, 17u, 8u, 9u}) {
    entries.push_back(CatalogueEntry{{}, record});
  }
  for (std::size_t chunk : {1u, 3u, 4096u}) {
    for (std::size_t block : {1u, 7u, 8u, 512u}) {
      ListedRecords records(*file_, entries, chunk, block);
      for (const CatalogueEntry& entry : entries) {
        auto file = records.Next();
        ASSERT_TRUE(file.ok()) << chunk << " " << block;
        const ListedFile& listed = *file.value();
        EXPECT_EQ(listed.name, FileName(entry.record)) << chunk << " " << block;
        EXPECT_EQ(listed.size, static_cast<std::int32_t>(entry.record));
        EXPECT_EQ(listed.area, entry.record + 300);
        EXPECT_EQ(listed.downloads, entry.record + 1000);
        EXPECT_EQ(listed.description, Description(entry.record));
      }
    }
  }
}

TEST_F(ListedRecordsTest, ARecordMissingFromTheFileIsError100NamingItWhenItsTurnComes) {
  const std::vector<CatalogueEntry> entries = {{{}, 40}, {{}, 45}, {{}, 41}, {{}, 2}};
  for (std::size_t block : {1u, 4u, 512u}) {
    ListedRecords records(*file_, entries, 4096, block);
    auto first = records.Next();  // the records before it are still handed out, so their lines are written
    ASSERT_TRUE(first.ok()) << block;
    EXPECT_EQ(first.value()->name, "F40");
    auto missing = records.Next();
    ASSERT_FALSE(missing.ok()) << block;
    EXPECT_EQ(missing.error().code, 100);
    EXPECT_EQ(missing.error().detail, "record 45");
  }
}

// A read that fails fails the entries of its block, each when its turn
// comes, with the read's own error; the entries before it are handed out.
TEST(ListedRecords, AFailedReadFailsItsBlocksEntriesOnTheirTurn) {
  std::string bytes = FileRecordBytes(Rec("R0"));
  for (int n = 2; n <= 40; ++n) bytes += FileRecordBytes(Rec(FileName(n), n));
  testing::MemoryFileSystem files;
  files.AddFile("C:\\BBS\\ALLFILES.DAT", bytes);
  // Blocks of four records are read in file order: 2 and 3, then 17, then 40.
  files.FailCall(testing::FileCall::kRead, "C:\\BBS\\ALLFILES.DAT", 2, 30);
  auto file = files.Open("C:\\BBS\\ALLFILES.DAT", Access::kRead);
  ASSERT_TRUE(file.ok());
  const std::vector<CatalogueEntry> entries = {{{}, 40}, {{}, 2}, {{}, 17}, {{}, 3}};
  ListedRecords records(*file.value(), entries, 4096, 4);
  for (const char* name : {"F40", "F2"}) {
    auto listed = records.Next();
    ASSERT_TRUE(listed.ok()) << name;
    EXPECT_EQ(listed.value()->name, name);
  }
  auto failed = records.Next();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().code, 30);
}

}  // namespace
}  // namespace quorix
