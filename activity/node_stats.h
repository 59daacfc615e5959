// The inner layout of the node statistics record and of the activity labels
// block; where the settings file keeps them is the settings file's layout.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "records/packed_datetime.h"
#include "records/record_layout.h"
#include "settings/settings_record.h"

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

// The 220-byte record, field by field.
inline constexpr std::array<RecordField<NodeStats>, 9> kNodeStatsLayout = {{
    Field<NodeStats>("FirstCall", 0, FieldKind::kS32, 0, 1, &MemberElements<&NodeStats::first_call, NodeStats>),
    Field<NodeStats>("LastCall", 4, FieldKind::kS32, 0, 1, &MemberElements<&NodeStats::last_call, NodeStats>),
    Field<NodeStats>("BaudCalls", 8, FieldKind::kS32, 0, kBaudClasses,
                     &MemberElements<&NodeStats::baud_calls, NodeStats>),
    Field<NodeStats>("BaudCps", 28, FieldKind::kS32, 0, kBaudClasses,
                     &MemberElements<&NodeStats::baud_cps, NodeStats>),
    Field<NodeStats>("BaudTransfers", 48, FieldKind::kS32, 0, kBaudClasses,
                     &MemberElements<&NodeStats::baud_transfers, NodeStats>),
    Field<NodeStats>("ProtocolUses", 68, FieldKind::kS32, 0, kProtocolClasses,
                     &MemberElements<&NodeStats::protocol_uses, NodeStats>),
    Field<NodeStats>("ProtocolCps", 96, FieldKind::kS32, 0, kProtocolClasses,
                     &MemberElements<&NodeStats::protocol_cps, NodeStats>),
    Field<NodeStats>("ProtocolTransfers", 124, FieldKind::kS32, 0, kProtocolClasses,
                     &MemberElements<&NodeStats::protocol_transfers, NodeStats>),
    Field<NodeStats>("ActivityCounts", 152, FieldKind::kS32, 0, kActivityKinds,
                     &MemberElements<&NodeStats::activity_counts, NodeStats>),
}};
inline constexpr std::size_t kNodeStatsBytes = kNodeStatsSize;
static_assert(kNodeStatsLayout.back().end() == kNodeStatsBytes);

// Decodes 220 bytes (missing bytes at the end read as zero).
NodeStats DecodeNodeStats(std::span<const std::byte> bytes);
std::array<std::byte, kNodeStatsBytes> EncodeNodeStats(const NodeStats& stats);

// Node n's record in an image of the settings file; nothing when the image
// does not reach the record's last byte.
std::optional<NodeStats> NodeStatsInFile(std::span<const std::byte> settings_file, int node);

// Stores node n's record into an image of the settings file (tools and test
// builders); the image must reach the record's end.
void StoreNodeStats(std::span<std::byte> settings_file, int node, const NodeStats& stats);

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

inline constexpr std::size_t kTitleCapacity = 22;
inline constexpr std::size_t kBaudLabelCapacity = 7;
inline constexpr std::size_t kMatchCapacity = 22;
inline constexpr std::size_t kProtocolNameCapacity = 7;
inline constexpr std::size_t kActivityNameCapacity = 22;

// The 1200-byte block, field by field; bytes 46 to 160 and 1200 on are not read.
inline constexpr std::array<RecordField<ActivityLabels>, 7> kActivityLabelsLayout = {{
    Field<ActivityLabels>("TitleLine1", 0, FieldKind::kText, kTitleCapacity, 1,
                          &MemberElements<&ActivityLabels::title_line1, ActivityLabels>),
    Field<ActivityLabels>("TitleLine2", 23, FieldKind::kText, kTitleCapacity, 1,
                          &MemberElements<&ActivityLabels::title_line2, ActivityLabels>),
    Field<ActivityLabels>("BaudLabels", 161, FieldKind::kText, kBaudLabelCapacity, kBaudClasses,
                          &MemberElements<&ActivityLabels::baud_labels, ActivityLabels>),
    Field<ActivityLabels>("ProtocolMatch", 201, FieldKind::kText, kMatchCapacity, kProtocolClasses,
                          &MemberElements<&ActivityLabels::protocol_match, ActivityLabels>),
    Field<ActivityLabels>("ProtocolNames", 362, FieldKind::kText, kProtocolNameCapacity, kProtocolClasses,
                          &MemberElements<&ActivityLabels::protocol_names, ActivityLabels>),
    Field<ActivityLabels>("ActivityMatch", 418, FieldKind::kText, kMatchCapacity, kActivityKinds,
                          &MemberElements<&ActivityLabels::activity_match, ActivityLabels>),
    Field<ActivityLabels>("ActivityNames", 809, FieldKind::kText, kActivityNameCapacity, kActivityKinds,
                          &MemberElements<&ActivityLabels::activity_names, ActivityLabels>),
}};
inline constexpr std::size_t kActivityLabelsBytes = kActivityLabelsSize;
static_assert(kActivityLabelsLayout.back().end() == kActivityLabelsBytes);

// Decodes the block; the bytes present are used and the rest read as zero.
ActivityLabels DecodeActivityLabels(std::span<const std::byte> bytes);
// Writes the labels' fields into a 1200-byte block, leaving the bytes that
// are not fields (and the bytes behind each text) as they were.
void EncodeActivityLabels(const ActivityLabels& labels, std::span<std::byte> block);
// The labels of an image of the settings file; bytes it lacks read as zero.
ActivityLabels ActivityLabelsInFile(std::span<const std::byte> settings_file);

}  // namespace quorix
