/*
 * Writes values at literal offsets, decodes them into node statistics or label texts, and encodes
 * them again to compare the bytes. Because the offsets are spelled out here and not taken from the
 * layout tables, a table that moves a field fails even if encoding and decoding still agree.
 * Single statistics records are also stored in and read from a whole settings file by node number.
 */
#include "activity/node_stats.h"

#include <gtest/gtest.h>

#include <vector>

#include "records/byte_reader.h"
#include "tests/support/layout_check.h"

namespace quorix {
namespace {

TEST(NodeStatsLayout, TablesAreWellFormed) {
  testing::ExpectWellFormedLayout<NodeStats>(kNodeStatsLayout, kNodeStatsBytes);
  testing::ExpectWellFormedLayout<ActivityLabels>(kActivityLabelsLayout, kActivityLabelsBytes);
}

// Each array's first and last element at the offsets the settings file uses.
TEST(NodeStats, FieldsDecodeFromTheirOffsets) {
  std::vector<std::byte> bytes(kNodeStatsBytes);
  struct Where {
    std::size_t first;
    std::size_t last;
  };
  // Range k, counted from 0, gets 2k+1 at its first offset and -(2k+2) at its last. So {8, 24} is
  // the third range and holds 5 and -6.
  const Where fields[] = {{0, 0}, {4, 4}, {8, 24}, {28, 44}, {48, 64}, {68, 92}, {96, 120}, {124, 148}, {152, 216}};
  std::int32_t value = 1;
  for (const Where& where : fields) {
    PutS32(bytes, where.first, value++);
    PutS32(bytes, where.last, -value++);
  }
  const NodeStats s = DecodeNodeStats(bytes);
  EXPECT_EQ(s.first_call, -2);  // a single field: its last write wins
  EXPECT_EQ(s.last_call, -4);
  EXPECT_EQ(s.baud_calls.front(), 5);
  EXPECT_EQ(s.baud_calls.back(), -6);
  EXPECT_EQ(s.baud_cps.front(), 7);
  EXPECT_EQ(s.baud_transfers.back(), -10);
  EXPECT_EQ(s.protocol_uses.front(), 11);
  EXPECT_EQ(s.protocol_uses.back(), -12);
  EXPECT_EQ(s.protocol_cps.back(), -14);
  EXPECT_EQ(s.protocol_transfers.front(), 15);
  EXPECT_EQ(s.activity_counts.front(), 17);
  EXPECT_EQ(s.activity_counts.back(), -18);
  const auto encoded = EncodeNodeStats(s);
  // Elements between first and last were left zero, so this also proves that encoding puts nothing
  // stray there.
  EXPECT_TRUE(std::equal(encoded.begin(), encoded.end(), bytes.begin()));
}

TEST(NodeStats, ARecordCutShortReadsItsMissingBytesAsZero) {
  NodeStats full;
  full.activity_counts.back() = 0x01020304;
  const auto bytes = EncodeNodeStats(full);
  // The value lies in the file as 04 03 02 01. Losing the last two bytes leaves 04 03, the low
  // half.
  const NodeStats cut = DecodeNodeStats(std::span(bytes).first(kNodeStatsBytes - 2));
  EXPECT_EQ(cut.activity_counts.back(), 0x0304);
}

TEST(NodeStatsInFile, Node255LiesAt59188AndAShortFileHasNoRecord) {
  EXPECT_EQ(NodeStatsOffset(1), 3308u);
  // Records are 220 bytes apart and nodes count from 1: 3308 + 254 * 220 = 59188.
  EXPECT_EQ(NodeStatsOffset(255), 59188u);
  std::vector<std::byte> file(kFullSettingsFileSize);
  NodeStats stats;
  stats.last_call = 77;
  StoreNodeStats(file, 255, stats);
  EXPECT_EQ(ByteReader(file).S32(59188 + 4), 77);
  EXPECT_EQ(NodeStatsInFile(file, 255), stats);
  // One missing byte means no record at all here, unlike DecodeNodeStats, which fills a short
  // record with zeros.
  EXPECT_FALSE(NodeStatsInFile(std::span(file).first(kFullSettingsFileSize - 1), 255).has_value());
  EXPECT_FALSE(NodeStatsInFile(file, 0).has_value());
}

TEST(ActivityLabels, TextsDecodeFromTheirOffsetsAndTheRestIsLeftAlone) {
  // The filler marks bytes that no text occupies, so the last check can tell whether encoding
  // touched them.
  std::vector<std::byte> block(kActivityLabelsBytes, std::byte{0x5A});
  PutPString(block, 0, 22, "Title one");
  PutPString(block, 23, 22, "Title two");
  // A text of at most 7 characters takes 8 bytes with its length byte, one of at most 22 takes 23.
  // Five baud labels from 161 therefore end where the next array starts, at 201.
  PutPString(block, 161, 7, "300");
  PutPString(block, 161 + 4 * 8, 7, "14400");
  PutPString(block, 201 + 6 * 23, 22, "Zmodem");
  PutPString(block, 362 + 6 * 8, 7, "Z");
  PutPString(block, 418, 22, "Downloaded");
  PutPString(block, 809 + 16 * 23, 22, "Logoffs");
  ActivityLabels labels = DecodeActivityLabels(block);
  EXPECT_EQ(labels.title_line1, "Title one");
  EXPECT_EQ(labels.title_line2, "Title two");
  EXPECT_EQ(labels.baud_labels.front(), "300");
  EXPECT_EQ(labels.baud_labels.back(), "14400");
  EXPECT_EQ(labels.protocol_match.back(), "Zmodem");
  EXPECT_EQ(labels.protocol_names.back(), "Z");
  EXPECT_EQ(labels.activity_match.front(), "Downloaded");
  EXPECT_EQ(labels.activity_names.back(), "Logoffs");

  labels.title_line1 = "New";
  std::vector<std::byte> rewritten = block;
  EncodeActivityLabels(labels, rewritten);
  EXPECT_EQ(DecodeActivityLabels(rewritten), labels);
  // 46 and 160 bound the gap between the titles and the baud labels. 1199 is the unused end of the
  // last activity name, so bytes behind a short text must survive too.
  for (std::size_t offset : {46u, 160u, 1199u}) EXPECT_EQ(rewritten[offset], std::byte{0x5A}) << offset;
}

}  // namespace
}  // namespace quorix
