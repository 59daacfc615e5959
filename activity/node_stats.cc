/*
 * Converts node statistics and activity labels between their structs and the bytes of the settings
 * file, with the layout tables of the header driving both directions. Decoding first copies the
 * input into a full-size zeroed array, so short input is accepted. The whole-image functions find
 * the offset, check it against the image's size and hand the slice on.
 */
#include "activity/node_stats.h"

#include <algorithm>
#include <stdexcept>

#include "records/byte_reader.h"

namespace quorix {

namespace {

// The bytes present, followed by zeros up to the full size: a record or block
// cut short reads its missing bytes as zero.
template <std::size_t N>
std::array<std::byte, N> ZeroPadded(std::span<const std::byte> bytes) {
  std::array<std::byte, N> full{};
  // The smaller size bounds the copy both ways: 400 bytes for a 1200-byte block leave 800 zeros,
  // and input beyond N is ignored.
  std::copy_n(bytes.begin(), std::min(bytes.size(), N), full.begin());
  return full;
}

}  // namespace

NodeStats DecodeNodeStats(std::span<const std::byte> bytes) {
  NodeStats stats;
  DecodeFields(kNodeStatsLayout, ByteReader(ZeroPadded<kNodeStatsBytes>(bytes)), stats);
  return stats;
}

std::array<std::byte, kNodeStatsBytes> EncodeNodeStats(const NodeStats& stats) {
  std::array<std::byte, kNodeStatsBytes> bytes{};
  EncodeFields(kNodeStatsLayout, stats, bytes);
  return bytes;
}

std::optional<NodeStats> NodeStatsInFile(std::span<const std::byte> settings_file, int node) {
  if (node < 1 || node > kNodeCount) return std::nullopt;
  const std::size_t offset = NodeStatsOffset(node);
  // A partly present record counts as missing here and is not zero-padded, unlike in
  // ReadNodeRecord.
  if (offset + kNodeStatsBytes > settings_file.size()) return std::nullopt;
  return DecodeNodeStats(settings_file.subspan(offset, kNodeStatsBytes));
}

void StoreNodeStats(std::span<std::byte> settings_file, int node, const NodeStats& stats) {
  const std::size_t offset = NodeStatsOffset(node);
  // Checked before encoding, so a refused store leaves the image untouched.
  if (node < 1 || node > kNodeCount || offset + kNodeStatsBytes > settings_file.size()) {
    throw std::out_of_range("node record beyond the settings file");
  }
  EncodeFields(kNodeStatsLayout, stats, settings_file.subspan(offset, kNodeStatsBytes));
}

ActivityLabels DecodeActivityLabels(std::span<const std::byte> bytes) {
  ActivityLabels labels;
  DecodeFields(kActivityLabelsLayout, ByteReader(ZeroPadded<kActivityLabelsBytes>(bytes)), labels);
  return labels;
}

void EncodeActivityLabels(const ActivityLabels& labels, std::span<std::byte> block) {
  EncodeFields(kActivityLabelsLayout, labels, block);
}

ActivityLabels ActivityLabelsInFile(std::span<const std::byte> settings_file) {
  // subspan may not start past the end, so a shorter image decodes as an all-zero block.
  if (settings_file.size() <= kActivityLabelsOffset) return DecodeActivityLabels({});
  // The slice runs on into the node records; ZeroPadded cuts it to the block.
  return DecodeActivityLabels(settings_file.subspan(kActivityLabelsOffset));
}

}  // namespace quorix
