// The program's own settings file: the SettingsRecord at offset 0, the
// activity labels at 2108 and the node records from 3308 (their inner layout
// belongs to the activity log analysis).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "files/file_system.h"
#include "records/record_layout.h"
#include "text/status.h"

namespace quorix {

inline constexpr std::string_view kDefaultSettingsPath = "QUORIXNT.CFG";

inline constexpr std::size_t kSettingsRecordSize = 2108;
inline constexpr std::size_t kActivityLabelsOffset = 2108;
inline constexpr std::size_t kActivityLabelsSize = 1200;
inline constexpr std::size_t kNodeStatsOffset = 3308;  // node n at 3308 + 220 * (n - 1)
inline constexpr std::size_t kNodeStatsSize = 220;
inline constexpr int kNodeCount = 255;
inline constexpr std::size_t kFullSettingsFileSize = kNodeStatsOffset + kNodeStatsSize * kNodeCount;

inline constexpr std::size_t kPathCapacity = 67;
inline constexpr std::size_t kExcludedUserSlots = 10;
inline constexpr std::size_t kExcludedUserCapacity = 25;
inline constexpr std::size_t kAreaCount = 999;
inline constexpr std::size_t kActivityPrefixCapacity = 5;

// Offset of node n's history record (1 to 255) in the settings file.
constexpr std::size_t NodeStatsOffset(int node) {
  return kNodeStatsOffset + kNodeStatsSize * static_cast<std::size_t>(node - 1);
}

// Report switches, in marker order (index 0 is marker 1).
enum ReportFlag : int {
  kFileList = 0,
  kTopFiles,
  kTopUpDn,
  kTopCall,
  kActLog,
  kCombLog,
  kWhoYest,
  kDirVideo,
};

inline constexpr std::string_view kReportFlagNames[8] = {"FileList", "TopFiles", "TopUpDn", "TopCall",
                                                         "ActLog",   "CombLog",  "WhoYest", "DirVideo"};

// The ExcludedUsers slots as read: the list ends at the first empty one.
using ExcludedUsersBlock = std::array<std::string, kExcludedUserSlots>;
using NodeSwitchBlock = std::array<std::uint8_t, kNodeCount>;
using AreaSwitchBlock = std::array<std::uint8_t, kAreaCount>;

struct SettingsRecord {
  std::array<std::uint8_t, 8> report_flags{};  // 0 off, anything else on
  ExcludedUsersBlock excluded_users{};
  NodeSwitchBlock node_switches{};
  AreaSwitchBlock area_switches{};
  std::string activity_prefix;
  std::string list_path;
  std::string transfers_path;
  std::string callers_path;
  std::string activity_dir;
  std::string who_called_path;
  std::string top_path;
  std::string home_dir;

  bool on(ReportFlag which) const { return report_flags[which] != 0; }
};

// The SettingsRecord, field by field in file order. Bytes 0 to 1, 10 to 43
// and 2040 to 2107 are not interpreted.
inline constexpr std::array<RecordField<SettingsRecord>, 19> kSettingsLayout = {{
    Field<SettingsRecord>("FileList", 2, FieldKind::kSwitch, 0, 1,
                          &ArrayElement<&SettingsRecord::report_flags, kFileList, SettingsRecord>),
    Field<SettingsRecord>("TopFiles", 3, FieldKind::kSwitch, 0, 1,
                          &ArrayElement<&SettingsRecord::report_flags, kTopFiles, SettingsRecord>),
    Field<SettingsRecord>("TopUpDn", 4, FieldKind::kSwitch, 0, 1,
                          &ArrayElement<&SettingsRecord::report_flags, kTopUpDn, SettingsRecord>),
    Field<SettingsRecord>("TopCall", 5, FieldKind::kSwitch, 0, 1,
                          &ArrayElement<&SettingsRecord::report_flags, kTopCall, SettingsRecord>),
    Field<SettingsRecord>("ActLog", 6, FieldKind::kSwitch, 0, 1,
                          &ArrayElement<&SettingsRecord::report_flags, kActLog, SettingsRecord>),
    Field<SettingsRecord>("CombLog", 7, FieldKind::kSwitch, 0, 1,
                          &ArrayElement<&SettingsRecord::report_flags, kCombLog, SettingsRecord>),
    Field<SettingsRecord>("WhoYest", 8, FieldKind::kSwitch, 0, 1,
                          &ArrayElement<&SettingsRecord::report_flags, kWhoYest, SettingsRecord>),
    Field<SettingsRecord>("DirVideo", 9, FieldKind::kSwitch, 0, 1,
                          &ArrayElement<&SettingsRecord::report_flags, kDirVideo, SettingsRecord>),
    Field<SettingsRecord>("ExcludedUsers", 44, FieldKind::kText, kExcludedUserCapacity, kExcludedUserSlots,
                          &MemberElements<&SettingsRecord::excluded_users, SettingsRecord>),
    Field<SettingsRecord>("NodeSwitches", 304, FieldKind::kSwitch, 0, kNodeCount,
                          &MemberElements<&SettingsRecord::node_switches, SettingsRecord>),
    Field<SettingsRecord>("AreaSwitches", 559, FieldKind::kAreaSwitch, 0, kAreaCount,
                          &MemberElements<&SettingsRecord::area_switches, SettingsRecord>),
    Field<SettingsRecord>("ActivityPrefix", 1558, FieldKind::kText, kActivityPrefixCapacity, 1,
                          &MemberElements<&SettingsRecord::activity_prefix, SettingsRecord>),
    Field<SettingsRecord>("ListPath", 1564, FieldKind::kText, kPathCapacity, 1,
                          &MemberElements<&SettingsRecord::list_path, SettingsRecord>),
    Field<SettingsRecord>("TransfersPath", 1632, FieldKind::kText, kPathCapacity, 1,
                          &MemberElements<&SettingsRecord::transfers_path, SettingsRecord>),
    Field<SettingsRecord>("CallersPath", 1700, FieldKind::kText, kPathCapacity, 1,
                          &MemberElements<&SettingsRecord::callers_path, SettingsRecord>),
    Field<SettingsRecord>("ActivityDir", 1768, FieldKind::kText, kPathCapacity, 1,
                          &MemberElements<&SettingsRecord::activity_dir, SettingsRecord>),
    Field<SettingsRecord>("WhoCalledPath", 1836, FieldKind::kText, kPathCapacity, 1,
                          &MemberElements<&SettingsRecord::who_called_path, SettingsRecord>),
    Field<SettingsRecord>("TopPath", 1904, FieldKind::kText, kPathCapacity, 1,
                          &MemberElements<&SettingsRecord::top_path, SettingsRecord>),
    Field<SettingsRecord>("HomeDir", 1972, FieldKind::kText, kPathCapacity, 1,
                          &MemberElements<&SettingsRecord::home_dir, SettingsRecord>),
}};
static_assert(kSettingsLayout.back().end() <= kSettingsRecordSize);

// Names of the SettingsRecord's offsets, taken from the table.
namespace settings_offset {
inline constexpr std::size_t kReportFlags = FieldNamed(kSettingsLayout, "FileList").offset;  // 8 switches
inline constexpr std::size_t kExcludedUsers = FieldNamed(kSettingsLayout, "ExcludedUsers").offset;
inline constexpr std::size_t kNodeSwitches = FieldNamed(kSettingsLayout, "NodeSwitches").offset;
inline constexpr std::size_t kAreaSwitches = FieldNamed(kSettingsLayout, "AreaSwitches").offset;
inline constexpr std::size_t kActivityPrefix = FieldNamed(kSettingsLayout, "ActivityPrefix").offset;
inline constexpr std::size_t kListPath = FieldNamed(kSettingsLayout, "ListPath").offset;
inline constexpr std::size_t kTransfersPath = FieldNamed(kSettingsLayout, "TransfersPath").offset;
inline constexpr std::size_t kCallersPath = FieldNamed(kSettingsLayout, "CallersPath").offset;
inline constexpr std::size_t kActivityDir = FieldNamed(kSettingsLayout, "ActivityDir").offset;
inline constexpr std::size_t kWhoCalledPath = FieldNamed(kSettingsLayout, "WhoCalledPath").offset;
inline constexpr std::size_t kTopPath = FieldNamed(kSettingsLayout, "TopPath").offset;
inline constexpr std::size_t kHomeDir = FieldNamed(kSettingsLayout, "HomeDir").offset;
}  // namespace settings_offset

// Decodes the record from its 2108 bytes (fewer bytes read as zero).
SettingsRecord ParseSettingsRecord(std::span<const std::byte> bytes);

// Stores every field into the record's bytes (tools and test builders); the
// bytes that are not fields, and those behind each text, stay as they were.
void EncodeSettingsRecord(const SettingsRecord& record, std::span<std::byte> bytes);

// Reads record 0 of the settings file (a file of 2108-byte records) under the
// record-file open mode. A shorter file is error 100.
Result<SettingsRecord> ReadSettingsRecord(FileSystem& files, std::string_view path);

}  // namespace quorix
