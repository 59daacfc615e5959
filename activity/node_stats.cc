#include "activity/node_stats.h"

#include "common/byte_reader.h"

namespace quorix {

namespace {

template <std::size_t N>
void ReadArray(const ByteReader& reader, std::size_t offset, std::array<std::int32_t, N>& values) {
  for (std::size_t i = 0; i < N; ++i) values[i] = reader.S32(offset + 4 * i);
}

template <std::size_t N>
void WriteArray(std::span<std::byte> bytes, std::size_t offset, const std::array<std::int32_t, N>& values) {
  for (std::size_t i = 0; i < N; ++i) PutS32(bytes, offset + 4 * i, values[i]);
}

template <std::size_t N>
void ReadTexts(const ByteReader& reader, std::size_t offset, std::size_t capacity,
               std::array<std::string, N>& texts) {
  for (std::size_t i = 0; i < N; ++i) texts[i] = reader.PString(offset + (capacity + 1) * i, capacity);
}

template <std::size_t N>
void WriteTexts(std::span<std::byte> bytes, std::size_t offset, std::size_t capacity,
                const std::array<std::string, N>& texts) {
  for (std::size_t i = 0; i < N; ++i) PutPString(bytes, offset + (capacity + 1) * i, capacity, texts[i]);
}

}  // namespace

NodeStats DecodeNodeStats(std::span<const std::byte> bytes) {
  // A record cut short reads its missing bytes as zero.
  std::array<std::byte, kNodeStatsBytes> full{};
  for (std::size_t i = 0; i < bytes.size() && i < full.size(); ++i) full[i] = bytes[i];
  const ByteReader reader(full);
  NodeStats stats;
  stats.first_call = reader.S32(node_stats_offset::kFirstCall);
  stats.last_call = reader.S32(node_stats_offset::kLastCall);
  ReadArray(reader, node_stats_offset::kBaudCalls, stats.baud_calls);
  ReadArray(reader, node_stats_offset::kBaudCps, stats.baud_cps);
  ReadArray(reader, node_stats_offset::kBaudTransfers, stats.baud_transfers);
  ReadArray(reader, node_stats_offset::kProtocolUses, stats.protocol_uses);
  ReadArray(reader, node_stats_offset::kProtocolCps, stats.protocol_cps);
  ReadArray(reader, node_stats_offset::kProtocolTransfers, stats.protocol_transfers);
  ReadArray(reader, node_stats_offset::kActivityCounts, stats.activity_counts);
  return stats;
}

std::array<std::byte, kNodeStatsBytes> EncodeNodeStats(const NodeStats& stats) {
  std::array<std::byte, kNodeStatsBytes> bytes{};
  PutS32(bytes, node_stats_offset::kFirstCall, stats.first_call);
  PutS32(bytes, node_stats_offset::kLastCall, stats.last_call);
  WriteArray(bytes, node_stats_offset::kBaudCalls, stats.baud_calls);
  WriteArray(bytes, node_stats_offset::kBaudCps, stats.baud_cps);
  WriteArray(bytes, node_stats_offset::kBaudTransfers, stats.baud_transfers);
  WriteArray(bytes, node_stats_offset::kProtocolUses, stats.protocol_uses);
  WriteArray(bytes, node_stats_offset::kProtocolCps, stats.protocol_cps);
  WriteArray(bytes, node_stats_offset::kProtocolTransfers, stats.protocol_transfers);
  WriteArray(bytes, node_stats_offset::kActivityCounts, stats.activity_counts);
  return bytes;
}

ActivityLabels DecodeActivityLabels(std::span<const std::byte> bytes) {
  std::array<std::byte, kActivityLabelsBytes> full{};
  for (std::size_t i = 0; i < bytes.size() && i < full.size(); ++i) full[i] = bytes[i];
  const ByteReader reader(full);
  ActivityLabels labels;
  labels.title_line1 = reader.PString(activity_labels_offset::kTitleLine1, kTitleCapacity);
  labels.title_line2 = reader.PString(activity_labels_offset::kTitleLine2, kTitleCapacity);
  ReadTexts(reader, activity_labels_offset::kBaudLabels, kBaudLabelCapacity, labels.baud_labels);
  ReadTexts(reader, activity_labels_offset::kProtocolMatch, kMatchCapacity, labels.protocol_match);
  ReadTexts(reader, activity_labels_offset::kProtocolNames, kProtocolNameCapacity, labels.protocol_names);
  ReadTexts(reader, activity_labels_offset::kActivityMatch, kMatchCapacity, labels.activity_match);
  ReadTexts(reader, activity_labels_offset::kActivityNames, kActivityNameCapacity, labels.activity_names);
  return labels;
}

void EncodeActivityLabels(const ActivityLabels& labels, std::span<std::byte> block) {
  PutPString(block, activity_labels_offset::kTitleLine1, kTitleCapacity, labels.title_line1);
  PutPString(block, activity_labels_offset::kTitleLine2, kTitleCapacity, labels.title_line2);
  WriteTexts(block, activity_labels_offset::kBaudLabels, kBaudLabelCapacity, labels.baud_labels);
  WriteTexts(block, activity_labels_offset::kProtocolMatch, kMatchCapacity, labels.protocol_match);
  WriteTexts(block, activity_labels_offset::kProtocolNames, kProtocolNameCapacity, labels.protocol_names);
  WriteTexts(block, activity_labels_offset::kActivityMatch, kMatchCapacity, labels.activity_match);
  WriteTexts(block, activity_labels_offset::kActivityNames, kActivityNameCapacity, labels.activity_names);
}

}  // namespace quorix
