#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "records/byte_reader.h"
#include "text/status.h"
#include "text/cp437.h"
#include "text/fixed_string.h"
#include "records/packed_datetime.h"

namespace quorix {
namespace {

TEST(ByteReader, ReadsLittleEndianAndFlagsOverrun) {
  const std::array<std::uint8_t, 6> bytes = {0x34, 0x12, 0xFE, 0xFF, 0xFF, 0x7F};
  ByteReader reader(bytes.data(), bytes.size());
  EXPECT_EQ(reader.U16(0), 0x1234);
  EXPECT_EQ(reader.S16(2), -2);
  EXPECT_EQ(reader.U32(2), 0x7FFFFFFEu);
  EXPECT_FALSE(reader.overrun());
  EXPECT_EQ(reader.U32(3), 0u);  // needs bytes 3..6
  EXPECT_TRUE(reader.overrun());
  ByteReader far(bytes.data(), bytes.size());
  EXPECT_EQ(far.U8(1000000), 0);
  EXPECT_TRUE(far.overrun());
}

TEST(ByteReader, StringLengthIsClampedToCapacityAndToTheBytes) {
  std::vector<std::byte> field(21);
  PutPString(field, 0, 20, "ABCDEFGHIJKLMNOPQRST");
  field[0] = std::byte{20};
  ByteReader reader(field);
  EXPECT_EQ(reader.PString(0, 15), "ABCDEFGHIJKLMNO");  // length byte 20, 15 taken
  field[0] = std::byte{255};
  EXPECT_EQ(ByteReader(field).PString(0, 255), "ABCDEFGHIJKLMNOPQRST");  // only what is there
  EXPECT_EQ(ByteReader(std::span<const std::byte>()).PString(0, 5), "");
}

TEST(PutFields, AFieldBeyondItsRecordIsAProgramFault) {
  std::vector<std::byte> record(6);
  PutU16(record, 4, 0x1234);
  PutPString(record, 0, 9, "abc");  // four bytes written, the rest left as it was
  EXPECT_EQ(ByteReader(record).U16(4), 0x1234);
  EXPECT_DEATH(PutU32(record, 3, 1), "record field written beyond the end");
  EXPECT_DEATH(PutPString(record, 2, 9, "abcdef"), "record field written beyond the end");
  EXPECT_DEATH(PutU16(record, SIZE_MAX, 1), "record field written beyond the end");
}

TEST(Result, MadeFromASuccessfulStatusIsAProgramFault) {
  const Result<int> failed(Status(MakeDosError(kFileNotFound, "opening", "X")));
  EXPECT_EQ(failed.error().code, kFileNotFound);
  EXPECT_DEATH({ Result<std::string> empty(Status::Ok()); }, "Result was made from a successful Status");
}

TEST(FixedString, KeepsTheFirstCapacityCharacters) {
  EXPECT_EQ(FixedString<5>::Truncated("ABCDEFG").view(), "ABCDE");
  EXPECT_EQ(FixedString<5>::Truncated("AB").view(), "AB");
  EXPECT_EQ(CutTo("settingsfile", 8), "settings");
}

TEST(AsciiUpper, LeavesAccentedLettersAlone) {
  EXPECT_EQ(AsciiUpper("c:\\bbs\\quorix.cfg"), "C:\\BBS\\QUORIX.CFG");
  EXPECT_EQ(AsciiUpper("\x82t\x87z{`"), "\x82T\x87Z{`");  // e-acute and c-cedilla stay
}

TEST(PackedDateTime, PacksAndOrdersAsUnsigned) {
  const PackedDateTime march = PackDateTime(1991, 3, 15, 14, 5, 0);
  EXPECT_EQ(march >> 16, (11u << 9) | (3u << 5) | 15u);
  EXPECT_EQ(march & 0xFFFF, (14u << 11) | (5u << 5));
  const DateTimeParts parts = UnpackDateTime(march);
  EXPECT_EQ(parts.year, 1991);
  EXPECT_EQ(parts.month, 3);
  EXPECT_EQ(parts.day, 15);
  EXPECT_EQ(parts.hour, 14);
  EXPECT_EQ(parts.minute, 5);
  // Years after 2043 set the top bit: still later as unsigned numbers.
  EXPECT_GT(PackDateTime(2080, 1, 1, 0, 0, 0), PackDateTime(2043, 12, 31, 23, 59, 58));
  // Out-of-range parts are packed by the formula in 16 bits, not rejected.
  EXPECT_EQ(PackDateTime(1980, 0, 99, 0, 99, 0), (99u << 16) | (99u << 5));
}

TEST(Cp437, RoundTripsEveryByteThroughUtf8) {
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));  // NUL shows as a blank
  const auto back = Utf8ToCp437(Cp437ToUtf8(all));
  ASSERT_TRUE(back.has_value());
  // Control bytes come back as themselves, so the round trip is exact.
  EXPECT_EQ(*back, all);
  EXPECT_EQ(Cp437ToUtf8("\xC9\xCD\xB3\xF9"), "\u2554\u2550\u2502\u2219");
  EXPECT_FALSE(Utf8ToCp437("\u20AC").has_value());  // the euro sign has no byte
  EXPECT_FALSE(Utf8ToCp437("\xC3").has_value());      // malformed
}

}  // namespace
}  // namespace quorix
