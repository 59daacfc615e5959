// A complete, deterministic sample BBS for demos, tests and benchmarks: the
// settings file, the host's configuration record, user file, file areas and
// file records, node activity logs and an empty bulletin folder.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/status.h"

namespace quorix::tools {

enum class SampleSize { kSmall, kMedium, kLarge, kHuge };

std::optional<SampleSize> ParseSampleSize(std::string_view name);

struct SampleShape {
  int logged_nodes;  // nodes 1 to logged_nodes have a log
  int users;
  int files;
  int areas;
  int calls;  // calls logged, about
  int days;
  // Beside the logged nodes, one switched on without a log and a log of a
  // node switched off (the warnings' cases); the demo's small sample has neither.
  bool odd_nodes;
};
SampleShape ShapeOf(SampleSize size);

// The settings file name and the folders inside the sample directory.
inline constexpr std::string_view kSampleSettingsName = "QUORIXNT.CFG";
inline constexpr std::string_view kSampleHomeDir = "BBS\\";      // as the settings store it
inline constexpr std::string_view kSampleBulletinDir = "OUT\\";

struct SampleSummary {
  std::vector<std::string> files;  // written, relative to the sample directory
  int users = 0;
  int files_listed = 0;
  int calls = 0;  // the calls a first run counts (on nodes switched on, not yet in their history)
  int nodes_with_logs = 0;  // switched on and logged
};

// Writes the sample into `directory` (created when missing; files of the
// sample's names are replaced). The calls are logged on the days before
// `today`, so quorix run on that day counts them as new and its averages have
// figures; without a today they keep the historic calendar (from 1996-03-11)
// of older samples. The same seed, size and today give the same bytes.
Result<SampleSummary> WriteSampleBbs(const std::string& directory, std::uint64_t seed, SampleSize size,
                                     std::optional<std::chrono::year_month_day> today = std::nullopt);

// "YYYY-MM-DD" as a day the sample's dates can be built around (1981 to 2107).
std::optional<std::chrono::year_month_day> ParseSampleDay(std::string_view text);

}  // namespace quorix::tools
