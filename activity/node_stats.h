// The node statistics record and the activity labels block, as the settings
// file stores them (NodeStats: 220 bytes per node from offset 3308;
// ActivityLabels: 1200 bytes at offset 2108).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "common/packed_datetime.h"

namespace quorix {

inline constexpr int kBaudClasses = 5;
inline constexpr int kProtocolClasses = 7;
inline constexpr int kActivityKinds = 17;

// Every field a signed 32-bit integer; CPS fields hold sums while a run
// record is filled and averages otherwise.
struct NodeStats {
  std::int32_t first_call = 0;  // packed date-time; 0 = none yet
  std::int32_t last_call = 0;
  std::array<std::int32_t, kBaudClasses> baud_calls{};
  std::array<std::int32_t, kBaudClasses> baud_cps{};
  std::array<std::int32_t, kBaudClasses> baud_transfers{};
  std::array<std::int32_t, kProtocolClasses> protocol_uses{};
  std::array<std::int32_t, kProtocolClasses> protocol_cps{};
  std::array<std::int32_t, kProtocolClasses> protocol_transfers{};
  std::array<std::int32_t, kActivityKinds> activity_counts{};

  friend bool operator==(const NodeStats&, const NodeStats&) = default;
};

namespace node_stats_offset {
inline constexpr std::size_t kFirstCall = 0;
inline constexpr std::size_t kLastCall = 4;
inline constexpr std::size_t kBaudCalls = 8;
inline constexpr std::size_t kBaudCps = 28;
inline constexpr std::size_t kBaudTransfers = 48;
inline constexpr std::size_t kProtocolUses = 68;
inline constexpr std::size_t kProtocolCps = 96;
inline constexpr std::size_t kProtocolTransfers = 124;
inline constexpr std::size_t kActivityCounts = 152;
}  // namespace node_stats_offset

inline constexpr std::size_t kNodeStatsBytes = 220;

// Decodes 220 bytes (missing bytes at the end read as zero).
NodeStats DecodeNodeStats(std::span<const std::byte> bytes);
std::array<std::byte, kNodeStatsBytes> EncodeNodeStats(const NodeStats& stats);

// Offset of node n's record (1 to 255) in the settings file.
constexpr std::size_t NodeStatsOffset(int node) { return 3308 + 220 * static_cast<std::size_t>(node - 1); }

struct ActivityLabels {
  std::string title_line1;  // capacity 22
  std::string title_line2;  // capacity 22
  std::array<std::string, kBaudClasses> baud_labels;           // capacity 7
  std::array<std::string, kProtocolClasses> protocol_match;    // capacity 22
  std::array<std::string, kProtocolClasses> protocol_names;    // capacity 7
  std::array<std::string, kActivityKinds> activity_match;      // capacity 22
  std::array<std::string, kActivityKinds> activity_names;      // capacity 22

  friend bool operator==(const ActivityLabels&, const ActivityLabels&) = default;
};

namespace activity_labels_offset {
inline constexpr std::size_t kTitleLine1 = 0;
inline constexpr std::size_t kTitleLine2 = 23;
inline constexpr std::size_t kBaudLabels = 161;      // 5 x 8
inline constexpr std::size_t kProtocolMatch = 201;   // 7 x 23
inline constexpr std::size_t kProtocolNames = 362;   // 7 x 8
inline constexpr std::size_t kActivityMatch = 418;   // 17 x 23
inline constexpr std::size_t kActivityNames = 809;   // 17 x 23
}  // namespace activity_labels_offset

inline constexpr std::size_t kActivityLabelsBytes = 1200;
inline constexpr std::size_t kTitleCapacity = 22;
inline constexpr std::size_t kBaudLabelCapacity = 7;
inline constexpr std::size_t kMatchCapacity = 22;
inline constexpr std::size_t kProtocolNameCapacity = 7;
inline constexpr std::size_t kActivityNameCapacity = 22;

// Decodes the block; the bytes present are used and the rest read as zero.
ActivityLabels DecodeActivityLabels(std::span<const std::byte> bytes);
// Writes the labels' fields into a 1200-byte block, leaving the bytes that
// are not fields (and the bytes behind each text) as they were.
void EncodeActivityLabels(const ActivityLabels& labels, std::span<std::byte> block);

}  // namespace quorix
