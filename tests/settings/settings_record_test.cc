/*
 * Pins the byte layout of the settings record and the handling of damaged or short input. The
 * tests build a record image in memory, parse it and compare the fields. A round trip would still
 * pass if encoding and parsing used the same wrong offset, so the literal offsets in the first
 * test are what ties each field to its place.
 */
#include "settings/settings_record.h"

#include <gtest/gtest.h>

#include <vector>

#include "records/byte_reader.h"
#include "files/native_file_system.h"
#include "tests/support/layout_check.h"
#include "tests/support/temp_dir.h"

namespace quorix {
namespace {

TEST(SettingsRecord, FieldsAtTheirOffsets) {
  std::vector<std::byte> bytes(kSettingsRecordSize, std::byte{0xEE});  // stretches not read
  // Flag i holds the value i, so flag 0 is off, the others are on, and a flag read from the wrong
  // byte shows.
  for (int i = 0; i < 8; ++i) bytes[2 + i] = std::byte(static_cast<unsigned char>(i));
  PutPString(bytes, 44, 25, "SYSOP");
  // A string takes one length byte plus its capacity, so the second user starts at 44 + 26 = 70.
  // Length 0 makes it empty whatever filler follows.
  bytes[44 + 26] = std::byte{0};
  bytes[304] = std::byte{2};        // node 1: any non-zero value is on
  bytes[304 + 254] = std::byte{1};  // node 255
  // The 255 node switches end at 304 + 254 = 558. Areas count from 1, so area n is at 559 + n - 1.
  bytes[559] = std::byte{1};
  bytes[559 + 998] = std::byte{2};  // area 999
  PutPString(bytes, 1558, 5, "ACTIV");
  // The paths hold 67 characters and stand 68 bytes apart: 1564, 1632, 1700 and so on to 1972.
  PutPString(bytes, 1564, 67, "OUT\\FILES.TXT");
  PutPString(bytes, 1632, 67, "OUT\\UPDN.BBS");
  PutPString(bytes, 1700, 67, "OUT\\CALLERS.BBS");
  PutPString(bytes, 1768, 67, "OUT\\");
  PutPString(bytes, 1836, 67, "OUT\\WHO.BBS");
  PutPString(bytes, 1904, 67, "OUT\\TOP.BBS");
  PutPString(bytes, 1972, 67, "C:\\BBS\\");
  const SettingsRecord record = ParseSettingsRecord(bytes);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(record.report_flags[i], i);
  EXPECT_FALSE(record.on(kFileList));
  EXPECT_TRUE(record.on(kTopFiles));
  EXPECT_EQ(record.excluded_users[0], "SYSOP");
  EXPECT_EQ(record.excluded_users[1], "");
  // The stored byte is kept as it is, 2 and not 1.
  EXPECT_EQ(record.node_switches[0], 2);
  EXPECT_EQ(record.node_switches[254], 1);
  EXPECT_EQ(record.area_switches[0], 1);
  EXPECT_EQ(record.area_switches[998], 2);
  EXPECT_EQ(record.activity_prefix, "ACTIV");
  EXPECT_EQ(record.list_path, "OUT\\FILES.TXT");
  EXPECT_EQ(record.transfers_path, "OUT\\UPDN.BBS");
  EXPECT_EQ(record.callers_path, "OUT\\CALLERS.BBS");
  EXPECT_EQ(record.activity_dir, "OUT\\");
  EXPECT_EQ(record.who_called_path, "OUT\\WHO.BBS");
  EXPECT_EQ(record.top_path, "OUT\\TOP.BBS");
  EXPECT_EQ(record.home_dir, "C:\\BBS\\");
}

TEST(SettingsRecord, LayoutIsWellFormed) {
  testing::ExpectWellFormedLayout<SettingsRecord>(kSettingsLayout, kSettingsRecordSize);
}

// Every field written from a record reads back the same, and the bytes that
// are not fields stay as they were.
TEST(SettingsRecord, EncodeThenParseGivesTheRecordBack) {
  std::vector<std::byte> bytes(kSettingsRecordSize, std::byte{0xEE});
  SettingsRecord record;
  record.report_flags = {1, 0, 2, 0, 3, 0, 4, 0};
  record.excluded_users[0] = "Ann";
  // Indexes 9, 254 and 998 are the last of their fields, and 25 and 67 characters fill their
  // strings, so a count or capacity that is one too small would show.
  record.excluded_users[9] = std::string(25, 'Z');
  record.node_switches[254] = 7;
  record.area_switches[998] = 1;
  record.activity_prefix = "NODE";
  record.list_path = "L";
  record.transfers_path = "T";
  record.callers_path = "C";
  record.activity_dir = "A\\";
  record.who_called_path = "W";
  record.top_path = "P";
  record.home_dir = std::string(67, 'H');
  EncodeSettingsRecord(record, bytes);
  const SettingsRecord back = ParseSettingsRecord(bytes);
  EXPECT_EQ(back.report_flags, record.report_flags);
  EXPECT_EQ(back.excluded_users, record.excluded_users);
  EXPECT_EQ(back.node_switches, record.node_switches);
  EXPECT_EQ(back.area_switches, record.area_switches);
  EXPECT_EQ(back.activity_prefix, "NODE");
  // Each path has its own letter, so two swapped fields would change the joined text.
  EXPECT_EQ(back.list_path + back.transfers_path + back.callers_path + back.activity_dir + back.who_called_path +
                back.top_path,
            "LTCA\\WP");
  EXPECT_EQ(back.home_dir, record.home_dir);
  // The flags take bytes 2 to 9, so 10 and 43 are the ends of the gap before the users at 44; 2040
  // is 1972 + 68, the first byte after home_dir.
  for (std::size_t offset : {0u, 1u, 10u, 43u, 2040u, 2107u}) {
    EXPECT_EQ(bytes[offset], std::byte{0xEE}) << "byte " << offset << " is not a field";
  }
}

TEST(SettingsRecord, LengthBytesAboveTheCapacityAreClamped) {
  std::vector<std::byte> bytes(kSettingsRecordSize);
  PutPString(bytes, 1972, 67, std::string(67, 'H'));
  bytes[1972] = std::byte{200};
  PutPString(bytes, 1558, 5, "ABCDE");
  // Unclamped, a length of 9 would take bytes 1559 to 1567, four of them from list_path at 1564.
  bytes[1558] = std::byte{9};
  const SettingsRecord record = ParseSettingsRecord(bytes);
  EXPECT_EQ(record.home_dir, std::string(67, 'H'));
  EXPECT_EQ(record.activity_prefix, "ABCDE");
}

TEST(ReadSettingsRecord, ExactlyOneRecordIsEnoughAndLessIsError100) {
  testing::TempDir dir;
  NativeFileSystem files;
  dir.WriteFile("EXACT.CFG", std::string(kSettingsRecordSize, '\0'));
  // The file is stored as EXACT.CFG, so this read also needs a lookup that ignores case.
  EXPECT_TRUE(ReadSettingsRecord(files, dir.path() + "/exact.cfg").ok());
  dir.WriteFile("SHORT.CFG", std::string(kSettingsRecordSize - 1, '\0'));
  auto short_file = ReadSettingsRecord(files, dir.path() + "/SHORT.CFG");
  ASSERT_FALSE(short_file.ok());
  EXPECT_EQ(short_file.error().code, kReadBeyondEnd);
}

}  // namespace
}  // namespace quorix
