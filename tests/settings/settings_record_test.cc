#include "settings/settings_record.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/byte_reader.h"
#include "common/posix_file_system.h"
#include "tests/support/temp_dir.h"

namespace quorix {
namespace {

TEST(SettingsRecord, FieldsAtTheirOffsets) {
  std::vector<std::byte> bytes(kSettingsRecordSize, std::byte{0xEE});  // stretches not read
  for (int i = 0; i < 8; ++i) bytes[2 + i] = std::byte(static_cast<unsigned char>(i));
  PutPString(bytes, 44, 25, "SYSOP");
  bytes[44 + 26] = std::byte{0};
  bytes[304] = std::byte{2};        // node 1: any non-zero value is on
  bytes[304 + 254] = std::byte{1};  // node 255
  bytes[559] = std::byte{1};
  bytes[559 + 998] = std::byte{2};  // area 999
  PutPString(bytes, settings_offset::kActivityPrefix, 5, "ACTIV");
  PutPString(bytes, settings_offset::kListPath, 67, "OUT\\FILES.TXT");
  PutPString(bytes, settings_offset::kTransfersPath, 67, "OUT\\UPDN.BBS");
  PutPString(bytes, settings_offset::kCallersPath, 67, "OUT\\CALLERS.BBS");
  PutPString(bytes, settings_offset::kActivityDir, 67, "OUT\\");
  PutPString(bytes, settings_offset::kWhoCalledPath, 67, "OUT\\WHO.BBS");
  PutPString(bytes, settings_offset::kTopPath, 67, "OUT\\TOP.BBS");
  PutPString(bytes, settings_offset::kHomeDir, 67, "C:\\BBS\\");
  const SettingsRecord record = ParseSettingsRecord(bytes);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(record.report_flags[i], i);
  EXPECT_FALSE(record.on(kFileList));
  EXPECT_TRUE(record.on(kTopFiles));
  EXPECT_EQ(record.excluded_users[0], 5);
  EXPECT_EQ(record.excluded_users[1], 'S');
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

TEST(SettingsRecord, LengthBytesAboveTheCapacityAreClamped) {
  std::vector<std::byte> bytes(kSettingsRecordSize);
  PutPString(bytes, settings_offset::kHomeDir, 67, std::string(67, 'H'));
  bytes[settings_offset::kHomeDir] = std::byte{200};
  PutPString(bytes, settings_offset::kActivityPrefix, 5, "ABCDE");
  bytes[settings_offset::kActivityPrefix] = std::byte{9};
  const SettingsRecord record = ParseSettingsRecord(bytes);
  EXPECT_EQ(record.home_dir, std::string(67, 'H'));
  EXPECT_EQ(record.activity_prefix, "ABCDE");
}

TEST(ReadSettingsRecord, ExactlyOneRecordIsEnoughAndLessIsError100) {
  testing::TempDir dir;
  PosixFileSystem files;
  dir.WriteFile("EXACT.CFG", std::string(kSettingsRecordSize, '\0'));
  EXPECT_TRUE(ReadSettingsRecord(files, dir.path() + "/exact.cfg").ok());
  dir.WriteFile("SHORT.CFG", std::string(kSettingsRecordSize - 1, '\0'));
  auto short_file = ReadSettingsRecord(files, dir.path() + "/SHORT.CFG");
  ASSERT_FALSE(short_file.ok());
  EXPECT_EQ(short_file.error().code, kReadBeyondEnd);
}

}  // namespace
}  // namespace quorix
