// The run's account of itself for the log: what each report generator did,
// in numbers, and what it met on the way that the sysop should know. The
// generators fill it beside their screen lines; nothing here touches the
// screen, so the window stays as it is.
#pragma once

#include <cstdint>
#include <string_view>

namespace quorix {

// What a generator counts.
enum class Tally {
  kUsersRanked,     // users shown and offered to the rankings
  kNodesProcessed,  // nodes whose log was read
  kCallsCounted,    // new calls counted into the node records
  kNewUsers,        // new calls that added a user
  kFilesListed,     // files taken into the file list
  kAreasListed,     // file areas with at least one listed file
};

inline constexpr int kTallyCount = 6;

class RunReport {
 public:
  virtual ~RunReport() = default;

  virtual void Add(Tally tally, std::uint64_t amount) = 0;
  // A bulletin written and closed: its path as the settings name it and its
  // size. Node bulletins come in a series and are shown together.
  virtual void BulletinWritten(std::string_view path, std::uint64_t bytes, bool node_bulletin = false) = 0;
  // Something that did not stop the run but needs the sysop's eye: one line
  // of code page 437 text (names and paths come from the host's files),
  // followed by a host path in parentheses when one is given.
  virtual void Warn(std::string_view text, std::string_view host_path = {}) = 0;
};

// Takes everything and shows nothing: for a generator run on its own.
RunReport& SilentRunReport();

}  // namespace quorix
