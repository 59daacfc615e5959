/*
 * Checks how the host's makewild.dat record becomes a HostConfig and back. HostRecord builds a
 * record in memory with known values at fixed offsets; the parsing tests use it directly, and the
 * file tests write it to a temporary folder and read it through ReadHostConfig. The failures
 * checked are a missing file, a missing folder and a file shorter than one record.
 */
#include "host/host_config.h"

#include <gtest/gtest.h>

#include <vector>

#include "records/byte_reader.h"
#include "files/native_file_system.h"
#include "tests/support/layout_check.h"
#include "tests/support/temp_dir.h"

namespace quorix {
namespace {

// The filler 0x55 is neither zero nor blank, so a field read from a wrong offset shows. A text
// field takes a length byte plus its capacity: the first name fills 6 to 21 and the last name
// starts at 22.
std::vector<std::byte> HostRecord(std::size_t size = kHostConfigRecordSize) {
  std::vector<std::byte> bytes(size, std::byte{0x55});
  PutPString(bytes, 6, 15, "Ann");
  PutPString(bytes, 22, 15, "Sysop");
  PutPString(bytes, 64, 30, "The Night Owl BBS");
  PutPString(bytes, 95, 67, "C:\\BBS\\FILES\\");
  PutPString(bytes, 163, 67, "C:\\BBS\\USERS\\");
  // The largest 16-bit value; read as signed it would come out as -1.
  PutU16(bytes, 803, 65535);
  return bytes;
}

TEST(HostConfig, SixValuesFromTheirOffsets) {
  const HostConfig config = ParseHostConfig(HostRecord());
  EXPECT_EQ(config.sysop_first_name, "Ann");
  EXPECT_EQ(config.sysop_last_name, "Sysop");
  EXPECT_EQ(config.system_name, "The Night Owl BBS");
  EXPECT_EQ(config.files_dir, "C:\\BBS\\FILES\\");
  EXPECT_EQ(config.users_dir, "C:\\BBS\\USERS\\");
  EXPECT_EQ(config.extension_count, 65535);
}

TEST(HostConfig, LayoutIsWellFormedAndEncodesWhatItParses) {
  testing::ExpectWellFormedLayout<HostConfig>(kHostConfigLayout, kHostConfigRecordSize);
  const HostConfig config = ParseHostConfig(HostRecord());
  // Only the six values make the round trip; the filler between them is not compared.
  const HostConfig again = ParseHostConfig(EncodeHostConfig(config));
  EXPECT_EQ(again.sysop_first_name + "|" + again.sysop_last_name + "|" + again.system_name + "|" + again.files_dir +
                "|" + again.users_dir + "|" + std::to_string(again.extension_count),
            "Ann|Sysop|The Night Owl BBS|C:\\BBS\\FILES\\|C:\\BBS\\USERS\\|65535");
}

TEST(HostConfig, NameWithLengthByteTwentyKeepsFifteen) {
  auto bytes = HostRecord();
  PutPString(bytes, 6, 15, "ABCDEFGHIJKLMNO");
  // Trusting a length of 20 would read offsets 7 to 26 and run into the last name at 22, so the
  // length is held to the field's 15.
  bytes[6] = std::byte{20};
  EXPECT_EQ(ParseHostConfig(bytes).sysop_first_name, "ABCDEFGHIJKLMNO");
  // The characters stay in the record; the zero length alone makes the names empty.
  bytes[6] = std::byte{0};
  bytes[22] = std::byte{0};
  const HostConfig empty = ParseHostConfig(bytes);
  EXPECT_EQ(empty.sysop_first_name + " " + empty.sysop_last_name, " ");
}

TEST(ReadHostConfig, FileNameJoinsTheDirectoryWithoutSeparator) {
  testing::TempDir dir;
  NativeFileSystem files;
  const auto record = HostRecord(900);  // longer than one record: the rest is not read
  dir.WriteFile("bbs/MAKEWILD.DAT", record);
  auto config = ReadHostConfig(files, dir.path() + "\\BBS\\");
  ASSERT_TRUE(config.ok());
  EXPECT_EQ(config.value().system_name, "The Night Owl BBS");

  // The folder exists but the joined name does not, hence file not found; the next case lacks the
  // folder itself, hence path not found.
  auto no_separator = ReadHostConfig(files, dir.path() + "/bbs");  // ".../bbsmakewild.dat"
  ASSERT_FALSE(no_separator.ok());
  EXPECT_EQ(no_separator.error().code, kFileNotFound);
  auto no_directory = ReadHostConfig(files, dir.path() + "/none/");
  ASSERT_FALSE(no_directory.ok());
  EXPECT_EQ(no_directory.error().code, kPathNotFound);

  // 806 bytes are fewer than a record, and a partial record is an error, not a config with blanks.
  dir.WriteFile("short/makewild.dat", std::string(806, '\0'));
  auto short_file = ReadHostConfig(files, dir.path() + "/short/");
  ASSERT_FALSE(short_file.ok());
  EXPECT_EQ(short_file.error().code, kReadBeyondEnd);
}

TEST(ReadHostConfig, EmptyHomeDirMeansTheCurrentDirectory) {
  testing::TempDir dir;
  dir.WriteFile("makewild.dat", HostRecord());
  testing::ScopedCurrentDir here(dir.path());
  NativeFileSystem files;
  EXPECT_TRUE(ReadHostConfig(files, "").ok());
}

}  // namespace
}  // namespace quorix
