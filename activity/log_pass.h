// One sequential pass over a node's activity log: the preamble up to the
// first separator line, then call block after call block. Calls later than
// the run record's LastCall are counted and listed.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "activity/caller_list.h"
#include "activity/log_parser.h"
#include "activity/node_stats.h"
#include "files/file_system.h"
// The processor's line-feed search: line_feed::FindWithin.
#include "quorix_line_feed.h"

namespace quorix {

// A log reader's block buffer, which a caller may hand from pass to pass:
// made once, its bytes not cleared (a read fills what is used).
class LogBlock {
 public:
  LogBlock() = default;
  explicit LogBlock(std::size_t bytes) : data_(new std::byte[bytes]), size_(bytes) {}  // NOLINT: left unset

  std::span<std::byte> bytes() const { return {data_.get(), size_}; }
  bool empty() const { return size_ == 0; }

 private:
  std::unique_ptr<std::byte[]> data_;
  std::size_t size_ = 0;
};

// Lines of a log text: a line ends at LF (a CR in front of it belongs to the
// line end), a Ctrl-Z ends the text, and a line keeps its first 255
// characters, the rest of it being skipped.
//
// The reader keeps a window on the buffered text before any Ctrl-Z. A line
// that lies wholly in it is taken inline, as a view of the buffer; reading the
// next block, long lines and the end of the text take the out-of-line way.
class LogReader {
 public:
  static constexpr std::size_t kLineCapacity = 255;
  // Large enough for few reads, small enough for one reader per thread.
  static constexpr std::size_t kBlockSize = std::size_t{256} * 1024;
  // Every line read is followed in memory by at least this many bytes that
  // may be read (their values are not the text's): a search may look at
  // sixteen characters at a time without a tail of its own.
  static constexpr std::size_t kPadding = TextSet::kPadding;

  explicit LogReader(File& file, std::size_t block_size = kBlockSize)
      : file_(file), own_block_(block_size + kPadding), block_buffer_(own_block_.bytes()) {}
  // Reads into `block` (made by NewBlock when empty), which a caller may hand
  // from pass to pass.
  LogReader(File& file, LogBlock& block) : file_(file) {
    if (block.empty()) block = NewBlock();
    block_buffer_ = block.bytes();
  }
  static LogBlock NewBlock() { return LogBlock(kBlockSize + kPadding); }
  LogReader(const LogReader&) = delete;
  LogReader& operator=(const LogReader&) = delete;

  // True when no further character, or only a Ctrl-Z, follows.
  Result<bool> AtEnd() {
    if (next_ != end_) return false;
    return AtEndAfterRefill();
  }
  // Reads the next line (empty at the end of the text).
  Status ReadLine(std::string& line);
  // The same as a view, valid until the next read of a line.
  Status ReadLine(std::string_view& line) {
    if (TakeBufferedLine(line)) return Status::Ok();
    return ReadLineAcrossBlocks(line);
  }

  // The file offset of the Ctrl-Z that ended the text, once one has.
  std::optional<std::uint64_t> end_mark_offset() const {
    if (ctrl_z_found_ && next_ == end_) return block_offset_ + static_cast<std::uint64_t>(end_ - block_);
    return std::nullopt;
  }

  // The inline paths, which make no Status: true when the text goes on in
  // the bytes already buffered (AtEnd would give false without reading) ...
  bool HasBufferedText() const { return next_ != end_; }
  // ... and the next line taken when it lies wholly in those bytes; false
  // when ReadLine must read it.
  bool TakeBufferedLine(std::string_view& line) {
    const char* newline = FindLineEnd(next_, static_cast<std::size_t>(end_ - next_));
    if (newline == nullptr) return false;
    std::size_t count = static_cast<std::size_t>(newline - next_);
    const char* begin = next_;
    next_ = newline + 1;
    if (count > 0 && begin[count - 1] == '\r') --count;
    line = std::string_view(begin, count);
    // The window is used up: reading on replaces the buffer's bytes.
    if (next_ == end_) line = Keep(line);
    return true;
  }

 private:
  // The LF among the first 256 of the n characters at p, or null.
  static const char* FindLineEnd(const char* p, std::size_t n) {
    return line_feed::FindWithin(p, n, std::min(n, kLineCapacity + 1));
  }

  // Copies the line into the reader's own line buffer.
  std::string_view Keep(std::string_view line) {
    std::memcpy(own_.data(), line.data(), line.size());
    return {own_.data(), line.size()};
  }

  // Moves the window to the next block when the text goes on; false at its end.
  Result<bool> AtEndAfterRefill();
  Status Refill();
  Status ReadLineAcrossBlocks(std::string_view& line);

  File& file_;
  LogBlock own_block_;
  std::span<std::byte> block_buffer_;  // the block and its padding
  bool file_at_end_ = false;           // a read gave nothing
  const char* block_ = nullptr;        // the buffered block
  const char* block_end_ = nullptr;
  std::uint64_t block_offset_ = 0;     // its offset in the file
  const char* next_ = nullptr;         // the text not yet taken
  const char* end_ = nullptr;          // the block's end, or its Ctrl-Z
  bool ctrl_z_found_ = false;          // end_ is a Ctrl-Z: the text ends there
  // A line that cannot stay in the buffer, and the padding behind it.
  std::array<char, kLineCapacity + kPadding> own_{};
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
// A pass may read into a block buffer handed from pass to pass (`block`,
// unless null), so that passes side by side allocate nothing once warm.
Status ReadLogPass(File& file, const ActivityLabels& labels, NodeStats& run, int node,
                   std::vector<ListedCall>* listed, LogPassFindings* findings = nullptr,
                   LogBlock* block = nullptr);

// Opens the log at log_path (read-only) and makes the pass, putting the new
// calls into `callers` unless that is null.
Status RunLogPass(FileSystem& files, std::string_view log_path, const ActivityLabels& labels, NodeStats& run,
                  int node, CallerList* callers, LogPassFindings* findings = nullptr);

}  // namespace quorix
