// One sequential pass over a node's activity log: the preamble up to the
// first separator line, then call block after call block. Calls later than
// the run record's LastCall are counted and listed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "activity/caller_list.h"
#include "activity/node_stats.h"
#include "common/buffered_reader.h"
#include "common/file_system.h"

namespace quorix {

// Lines of a log text: a line ends at LF (a CR in front of it belongs to the
// line end), a Ctrl-Z ends the text, and a line keeps its first 255
// characters, the rest of it being skipped.
//
// A line that lies wholly in the buffered bytes is taken inline; reading the
// next block, long lines and the end of the text take the out-of-line way.
class LogReader {
 public:
  static constexpr std::size_t kLineCapacity = 255;
  // Large enough for few reads, small enough for one reader per thread.
  static constexpr std::size_t kBlockSize = std::size_t{256} * 1024;

  explicit LogReader(File& file, std::size_t block_size = kBlockSize) : reader_(file, block_size) {}

  // True when no further character, or only a Ctrl-Z, follows.
  Result<bool> AtEnd();
  // Reads the next line (empty at the end of the text).
  Status ReadLine(std::string& line);

  // The file offset of the Ctrl-Z that ended the text, once one has.
  std::optional<std::uint64_t> end_mark_offset() const {
    if (ctrl_z_found_ && taken_ == text_checked_) return text_checked_;
    return std::nullopt;
  }

  // The inline paths, which make no Status: true when the text goes on in
  // the bytes already buffered (AtEnd would give false without reading) ...
  bool HasBufferedText() { return !BufferedText().empty(); }
  // ... and the next line taken when it lies wholly in those bytes; false
  // when ReadLine must read it.
  bool TakeBufferedLine(std::string& line) {
    const std::string_view text = BufferedText();
    if (text.empty()) return false;
    const std::size_t window = std::min(text.size(), kLineCapacity + 1);
    const void* newline = std::memchr(text.data(), '\n', window);
    if (newline == nullptr) return false;
    std::size_t count = static_cast<std::size_t>(static_cast<const char*>(newline) - text.data());
    Take(count + 1);
    if (count > 0 && text[count - 1] == '\r') --count;
    line.assign(text.data(), count);
    return true;
  }

 private:
  // The buffered bytes not yet taken that come before any Ctrl-Z; the bytes
  // of a block are searched for one once, when the block is first seen.
  std::string_view BufferedText() {
    const std::span<const std::byte> buffered = reader_.Buffered();
    if (!ctrl_z_found_ && taken_ + buffered.size() > text_checked_) FindCtrlZ(buffered);
    const auto size = static_cast<std::size_t>(
        std::min<std::uint64_t>(buffered.size(), text_checked_ - taken_));
    return std::string_view(reinterpret_cast<const char*>(buffered.data()), size);
  }
  void Take(std::size_t count) {
    reader_.Consume(count);
    taken_ += count;
  }

  void FindCtrlZ(std::span<const std::byte> buffered);
  // Reads the next block when the buffered text is used up.
  Result<std::string_view> Text();
  Status ReadLineAcrossBlocks(std::string& line);

  BufferedReader reader_;
  std::uint64_t taken_ = 0;         // bytes of the file taken so far
  std::uint64_t text_checked_ = 0;  // bytes before this offset hold no Ctrl-Z
  bool ctrl_z_found_ = false;       // a Ctrl-Z stands at text_checked_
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

// A new call as the pass lists it, in the order of the log.
struct ListedCall {
  PackedDateTime time = 0;
  CallerEntry entry;
};

// The pass over an open log, which it closes at the end: counts into the run
// record, which holds the cut-off LastCall, appends the new calls to
// `listed` unless that is null (nobody wants the list) and notes what it met
// in `findings` unless that is null. Touches nothing but the file and its
// arguments, so passes over different logs may run side by side.
Status ReadLogPass(File& file, const ActivityLabels& labels, NodeStats& run, int node,
                   std::vector<ListedCall>* listed, LogPassFindings* findings = nullptr);

// Opens the log at log_path (read-only) and makes the pass, putting the new
// calls into `callers` unless that is null.
Status RunLogPass(FileSystem& files, std::string_view log_path, const ActivityLabels& labels, NodeStats& run,
                  int node, CallerList* callers, LogPassFindings* findings = nullptr);

}  // namespace quorix
