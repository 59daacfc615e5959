/*
 * Checks how area and file records are decoded from raw bytes. One test checks both layout tables
 * against their record sizes, one decodes a file record placed byte by byte and compares it with
 * the fixture's builder, and one reads area names from a file on disk.
 */
#include "catalogue/catalogue_records.h"

#include <gtest/gtest.h>

#include <vector>

#include "catalogue/area_names.h"
#include "catalogue/file_record.h"
#include "records/byte_reader.h"
#include "files/native_file_system.h"
#include "tests/catalogue/catalogue_fixture.h"
#include "tests/support/layout_check.h"

namespace quorix {
namespace {

TEST(CatalogueRecordLayouts, AreWellFormed) {
  testing::ExpectWellFormedLayout<FileRecord>(kFileRecordLayout, kFileRecordSize);
  testing::ExpectWellFormedLayout<AreaRecord>(kAreaRecordLayout, kAreaRecordSize);
}

// Laid out by hand, so that a wrong offset in the table shows; the builder
// of the other tests writes the same record.
TEST(FileRecord, FieldsDecodeFromTheirOffsets) {
  // Filled with 0x20 and not zero, so a field read from a wrong offset shows: a 16-bit number
  // taken from the filler would be 0x2020, or 8224.
  std::vector<std::byte> bytes(kFileRecordSize, std::byte{0x20});
  PutU32(bytes, 0, 0x80000001u);
  PutS32(bytes, 4, -5);
  PutPString(bytes, 8, 12, "QUORIX40.ZIP");
  PutPString(bytes, 74, 64, std::string(64, 'd'));
  PutU16(bytes, 139, 40000);
  PutU16(bytes, 143, 999);
  const FileRecord record = ParseFileRecord(bytes);
  EXPECT_EQ(record.leading_field, 0x80000001u);
  EXPECT_EQ(record.size, -5);
  EXPECT_EQ(record.name, "QUORIX40.ZIP");
  EXPECT_EQ(record.description, std::string(64, 'd'));
  EXPECT_EQ(record.downloads, 40000);
  EXPECT_EQ(record.area, 999);
  const std::string built =
      testing::FileRecordBytes(testing::Rec("QUORIX40.ZIP", -5, 999, 40000, std::string(64, 'd'), 0x80000001u));
  EXPECT_EQ(built, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

TEST(AreaNames, KeepTheFirstThirtyCharactersOfEachWholeRecord) {
  testing::TempDir dir;
  std::string areas = testing::AreaRecordBytes(std::string(40, 'A')) + testing::AreaRecordBytes("Games");
  // The third record is one byte short of kAreaRecordSize, so it does not count: the size stays 2
  // and Name(3) gives the empty text.
  dir.WriteFile("filearea.dat", areas + std::string(kAreaRecordSize - 1, 'x'));
  NativeFileSystem files;
  const auto table = ReadAreaNames(files, dir.Host("filearea.dat"));
  ASSERT_TRUE(table.ok()) << table.error().Describe();
  EXPECT_EQ(table.value().size(), 2u);
  EXPECT_EQ(table.value().Name(1), std::string(30, 'A'));
  EXPECT_EQ(table.value().Name(2), "Games");
  EXPECT_EQ(table.value().Name(3), "");
}

}  // namespace
}  // namespace quorix
