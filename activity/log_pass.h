// One sequential pass over a node's activity log: the preamble up to the
// first separator line, then call block after call block. Calls later than
// the run record's LastCall are counted and listed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "activity/caller_list.h"
#include "activity/node_stats.h"
#include "common/buffered_reader.h"
#include "common/file_system.h"

namespace quorix {

// Lines of a log text: a line ends at LF (a CR in front of it belongs to the
// line end), a Ctrl-Z ends the text, and a line keeps its first 255
// characters, the rest of it being skipped.
class LogReader {
 public:
  static constexpr std::size_t kLineCapacity = 255;

  explicit LogReader(File& file, std::size_t block_size = 1 << 20) : reader_(file, block_size) {}

  // True when no further character, or only a Ctrl-Z, follows.
  Result<bool> AtEnd();
  // Reads the next line (empty at the end of the text).
  Status ReadLine(std::string& line);
  // The file offset of the Ctrl-Z that ended the text, once one has.
  std::optional<std::uint64_t> end_mark_offset() const { return end_mark_offset_; }

 private:
  BufferedReader reader_;
  bool text_ended_ = false;  // a Ctrl-Z was met
  std::uint64_t taken_ = 0;  // bytes of the file read as text so far
  std::optional<std::uint64_t> end_mark_offset_;
};

// A line starting with "-" ends a call block.
inline bool IsSeparatorLine(std::string_view line) { return !line.empty() && line.front() == '-'; }

// What a pass met besides its counts, for the run's log.
struct LogPassFindings {
  std::uint64_t calls_counted = 0;         // new calls, local ones included
  std::uint64_t new_users = 0;             // new calls that added a user
  PackedDateTime newest_call = 0;          // the latest dated call of the log, new or not
  std::uint64_t undated_blocks = 0;        // blocks with a "[" whose date and time do not read
  std::uint64_t bytes_after_end_mark = 0;  // bytes behind a Ctrl-Z, never read as text
};

// Reads and evaluates one call block.
Status ProcessCallBlock(LogReader& log, const ActivityLabels& labels, NodeStats& run, int node,
                        CallerList& callers, LogPassFindings* findings = nullptr);

// The pass over the log at log_path (opened read-only): counts into the run
// record, which holds the cut-off LastCall, and lists the new calls.
Status RunLogPass(FileSystem& files, std::string_view log_path, const ActivityLabels& labels, NodeStats& run,
                  int node, CallerList& callers, LogPassFindings* findings = nullptr);

}  // namespace quorix
