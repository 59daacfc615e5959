#include "activity/log_pass.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "activity/log_parser.h"

namespace quorix {

namespace {
constexpr char kCtrlZ = '\x1A';
}

Status LogReader::Refill() {
  if (ctrl_z_found_) return Status::Ok();  // the text ended: nothing after it is read
  block_offset_ += static_cast<std::uint64_t>(block_end_ - block_);
  std::size_t got = 0;
  if (!file_at_end_) {
    QX_ASSIGN_OR_RETURN(got, file_.Read(block_buffer_.first(block_buffer_.size() - kPadding)));
    file_at_end_ = got == 0;
  }
  // What a search may read past the last line holds no stale bytes.
  std::memset(block_buffer_.data() + got, 0, kPadding);
  block_ = reinterpret_cast<const char*>(block_buffer_.data());
  block_end_ = block_ + got;
  next_ = block_;
  const void* ctrl_z = got == 0 ? nullptr : std::memchr(block_, kCtrlZ, got);
  ctrl_z_found_ = ctrl_z != nullptr;
  end_ = ctrl_z_found_ ? static_cast<const char*>(ctrl_z) : block_end_;
  return Status::Ok();
}

Result<bool> LogReader::AtEndAfterRefill() {
  QX_TRY(Refill());
  return next_ == end_;
}

Status LogReader::ReadLine(std::string& line) {
  std::string_view view;
  QX_TRY(ReadLine(view));
  line.assign(view);
  return Status::Ok();
}

Status LogReader::ReadLineAcrossBlocks(std::string_view& line) {
  std::size_t kept = 0;      // characters of the line kept
  std::size_t seen = 0;      // characters of the line, kept or skipped
  bool last_was_cr = false;  // the character before the current end was CR
  while (true) {
    if (next_ == end_) {
      QX_TRY(Refill());
      if (next_ == end_) break;
    }
    const auto available = static_cast<std::size_t>(end_ - next_);
    const char* newline = static_cast<const char*>(std::memchr(next_, '\n', available));
    const std::size_t count = newline != nullptr ? static_cast<std::size_t>(newline - next_) : available;
    if (kept < kLineCapacity) {
      const std::size_t take = std::min(count, kLineCapacity - kept);
      std::memcpy(own_.data() + kept, next_, take);
      kept += take;
    }
    if (count > 0) last_was_cr = next_[count - 1] == '\r';
    seen += count;
    next_ += count;
    if (newline != nullptr) {
      ++next_;  // the LF
      break;
    }
  }
  // A CR right before the line end is part of it, when it was kept.
  if (last_was_cr && seen <= kLineCapacity) --kept;
  line = std::string_view(own_.data(), kept);
  return Status::Ok();
}

namespace {

// The pass's reads take the reader's inline paths first, so that a Status
// is made only when a block is read or a line reaches past the buffer.
#define QX_AT_END(at_end, log)                           \
  bool at_end = false;                                   \
  if (!(log).HasBufferedText()) {                        \
    QX_ASSIGN_OR_RETURN(at_end, (log).AtEnd());          \
  }
#define QX_NEXT_LINE(log, line) \
  if (!(log).TakeBufferedLine(line)) QX_TRY((log).ReadLine(line))

// Reads lines up to and including the next separator line, or to the end.
Status SkipBlock(LogReader& log, std::string_view& line) {
  while (true) {
    QX_AT_END(at_end, log);
    if (at_end) return Status::Ok();
    QX_NEXT_LINE(log, line);
    if (IsSeparatorLine(line)) return Status::Ok();
  }
}

// What the pass over one log keeps from block to block: the prepared line
// rules and the lines, views of the reader's (padded, so that the line rules
// may read past their ends), so that reading a line allocates nothing.
struct LogPassScratch {
  LogPassScratch(const ActivityLabels& labels, int node) : header_parser(labels, node), scanner(labels) {}
  CallHeaderParser header_parser;
  ActivityLineScanner scanner;
  std::string_view header;  // views of the reader's lines
  std::string_view line;
};

// Where a pass puts the new calls: a list of its own, or the run's caller list.
void Add(std::vector<ListedCall>& listed, PackedDateTime time, const CallerEntry& entry) {
  listed.push_back(ListedCall{time, entry});
}
void Add(CallerList& callers, PackedDateTime time, const CallerEntry& entry) { callers.InsertCaller(time, entry); }

template <class Calls>
Status ProcessBlock(LogReader& log, LogPassScratch& scratch, NodeStats& run, Calls* listed,
                    LogPassFindings* findings) {
  std::string_view& header = scratch.header;
  QX_NEXT_LINE(log, header);
  if (header.find('[') == std::string_view::npos) return SkipBlock(log, header);

  const PackedDateTime time = ParseLogTime(header);
  if (findings != nullptr) {
    if (time == 0) ++findings->undated_blocks;
    findings->newest_call = std::max(findings->newest_call, time);
  }
  if (time == 0 || time <= static_cast<std::uint32_t>(run.last_call)) return SkipBlock(log, header);

  char new_user_mark = ' ';
  run.last_call = static_cast<std::int32_t>(time);
  if (run.first_call == 0) run.first_call = static_cast<std::int32_t>(time);
  CallHeader call = scratch.header_parser.Parse(header, run, /*padded=*/true);

  // A line after which the text ends is not scanned; the separator that ends
  // the block is consumed.
  std::string_view& line = scratch.line;
  line = {};
  {
    QX_AT_END(at_end, log);
    if (!at_end) QX_NEXT_LINE(log, line);
  }
  while (true) {
    QX_AT_END(at_end, log);
    if (at_end || IsSeparatorLine(line)) break;
    scratch.scanner.Scan(line, run, call.baud_class, new_user_mark, /*padded=*/true);
    QX_NEXT_LINE(log, line);
  }

  if (findings != nullptr) {
    ++findings->calls_counted;
    if (new_user_mark == '*') ++findings->new_users;
  }
  if (call.baud_class < 0 || listed == nullptr) return Status::Ok();  // local calls are not listed
  call.entry.new_user_mark = new_user_mark;
  Add(*listed, time, call.entry);
  return Status::Ok();
}

template <class Calls>
Status ReadLogPassWith(LogReader& log, File& file, const ActivityLabels& labels, NodeStats& run, int node,
                       Calls* listed, LogPassFindings* findings) {
  LogPassScratch scratch(labels, node);
  // Everything up to the first separator line is the preamble.
  QX_TRY(SkipBlock(log, scratch.line));
  while (true) {
    QX_AT_END(at_end, log);
    if (at_end) break;
    QX_TRY(ProcessBlock(log, scratch, run, listed, findings));
  }
  if (findings != nullptr && log.end_mark_offset()) {
    QX_ASSIGN_OR_RETURN(const std::uint64_t size, file.Size());
    const std::uint64_t text_end = *log.end_mark_offset() + 1;
    if (size > text_end) findings->bytes_after_end_mark = size - text_end;
  }
  return file.Close();
}

}  // namespace

Status ReadLogPass(File& file, const ActivityLabels& labels, NodeStats& run, int node,
                   std::vector<ListedCall>* listed, LogPassFindings* findings, LogBlock* block) {
  if (block != nullptr) {
    LogReader log(file, *block);
    return ReadLogPassWith(log, file, labels, run, node, listed, findings);
  }
  LogReader log(file);
  return ReadLogPassWith(log, file, labels, run, node, listed, findings);
}

#undef QX_AT_END
#undef QX_NEXT_LINE

Status RunLogPass(FileSystem& files, std::string_view log_path, const ActivityLabels& labels, NodeStats& run,
                  int node, CallerList* callers, LogPassFindings* findings) {
  QX_ASSIGN_OR_RETURN(std::unique_ptr<File> file, files.OpenHostFile(log_path));
  // A pass that fails ends the run, so its calls may go into the list as they
  // are found.
  LogReader log(*file);
  return ReadLogPassWith(log, *file, labels, run, node, callers, findings);
}

}  // namespace quorix
