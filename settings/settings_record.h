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

#include "common/file_system.h"
#include "common/status.h"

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

// Field offsets inside the SettingsRecord.
namespace settings_offset {
inline constexpr std::size_t kReportFlags = 2;  // 8 switches
inline constexpr std::size_t kExcludedUsers = 44;    // 10 x 26 bytes
inline constexpr std::size_t kNodeSwitches = 304;    // 255 bytes
inline constexpr std::size_t kAreaSwitches = 559;    // 999 bytes
inline constexpr std::size_t kActivityPrefix = 1558; // capacity 5
inline constexpr std::size_t kListPath = 1564;
inline constexpr std::size_t kTransfersPath = 1632;
inline constexpr std::size_t kCallersPath = 1700;
inline constexpr std::size_t kActivityDir = 1768;
inline constexpr std::size_t kWhoCalledPath = 1836;
inline constexpr std::size_t kTopPath = 1904;
inline constexpr std::size_t kHomeDir = 1972;
}  // namespace settings_offset

inline constexpr std::size_t kActivityPrefixCapacity = 5;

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

using ExcludedUsersBlock = std::array<std::uint8_t, kExcludedUserSlots * (kExcludedUserCapacity + 1)>;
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

  std::uint8_t flag(ReportFlag which) const { return report_flags[which]; }
  bool on(ReportFlag which) const { return report_flags[which] != 0; }
};

// Decodes the record from its 2108 bytes (fewer bytes read as zero).
SettingsRecord ParseSettingsRecord(std::span<const std::byte> bytes);

// Opens the settings file as a file of 2108-byte records under the record-file
// open mode, reads record 0 and closes it. A shorter file is error 100.
Result<SettingsRecord> ReadSettingsRecord(FileSystem& files, std::string_view path);

}  // namespace quorix
