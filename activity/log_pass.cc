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

Result<bool> LogReader::AtEnd() {
  if (text_ended_) return true;
  QX_ASSIGN_OR_RETURN(const std::span<const std::byte> available, reader_.Available());
  if (available.empty()) return true;
  if (available.front() == static_cast<std::byte>(kCtrlZ)) {
    text_ended_ = true;
    end_mark_offset_ = taken_;
    return true;
  }
  return false;
}

Status LogReader::ReadLine(std::string& line) {
  line.clear();
  std::size_t seen = 0;          // characters of the line, kept or skipped
  bool last_was_cr = false;      // the character before the current end was CR
  while (!text_ended_) {
    QX_ASSIGN_OR_RETURN(const std::span<const std::byte> available, reader_.Available());
    if (available.empty()) break;
    const char* begin = reinterpret_cast<const char*>(available.data());
    const char* newline = static_cast<const char*>(std::memchr(begin, '\n', available.size()));
    std::size_t count = newline != nullptr ? static_cast<std::size_t>(newline - begin) : available.size();
    const char* ctrl_z = static_cast<const char*>(std::memchr(begin, kCtrlZ, count));
    if (ctrl_z != nullptr) count = static_cast<std::size_t>(ctrl_z - begin);

    if (line.size() < kLineCapacity) line.append(begin, std::min(count, kLineCapacity - line.size()));
    if (count > 0) last_was_cr = begin[count - 1] == '\r';
    seen += count;
    reader_.Consume(count);
    taken_ += count;

    if (ctrl_z != nullptr) {
      text_ended_ = true;
      end_mark_offset_ = taken_;
      break;
    }
    if (newline != nullptr) {
      reader_.Consume(1);  // the LF
      ++taken_;
      break;
    }
  }
  // A CR right before the line end is part of it, when it was kept.
  if (last_was_cr && seen <= kLineCapacity) line.pop_back();
  return Status::Ok();
}

namespace {

// Reads lines up to and including the next separator line, or to the end.
Status SkipBlock(LogReader& log, std::string& line) {
  while (true) {
    QX_ASSIGN_OR_RETURN(const bool at_end, log.AtEnd());
    if (at_end) return Status::Ok();
    QX_TRY(log.ReadLine(line));
    if (IsSeparatorLine(line)) return Status::Ok();
  }
}

}  // namespace

namespace {

// What the pass over one log keeps from block to block: the prepared line
// rules and the line buffers, reused so that reading a line allocates nothing.
struct LogPassScratch {
  LogPassScratch(const ActivityLabels& labels, int node) : header_parser(labels, node), scanner(labels) {}
  CallHeaderParser header_parser;
  ActivityLineScanner scanner;
  std::string header;
  std::string line;
};

Status ProcessBlock(LogReader& log, LogPassScratch& scratch, NodeStats& run, CallerList& callers,
                    LogPassFindings* findings) {
  QX_ASSIGN_OR_RETURN(bool at_end, log.AtEnd());
  if (at_end) return Status::Ok();
  std::string& header = scratch.header;
  QX_TRY(log.ReadLine(header));
  if (header.find('[') == std::string::npos) return SkipBlock(log, header);

  const PackedDateTime time = ParseLogTime(header);
  if (findings != nullptr) {
    if (time == 0) ++findings->undated_blocks;
    findings->newest_call = std::max(findings->newest_call, time);
  }
  if (time == 0 || time <= static_cast<std::uint32_t>(run.last_call)) return SkipBlock(log, header);

  char new_user_mark = ' ';
  run.last_call = static_cast<std::int32_t>(time);
  if (run.first_call == 0) run.first_call = static_cast<std::int32_t>(time);
  CallHeader call = scratch.header_parser.Parse(header, run);

  // A line after which the text ends is not scanned; the separator that ends
  // the block is consumed.
  std::string& line = scratch.line;
  line.clear();
  QX_ASSIGN_OR_RETURN(at_end, log.AtEnd());
  if (!at_end) QX_TRY(log.ReadLine(line));
  while (true) {
    QX_ASSIGN_OR_RETURN(at_end, log.AtEnd());
    if (at_end || IsSeparatorLine(line)) break;
    scratch.scanner.Scan(line, run, call.baud_class, new_user_mark);
    QX_TRY(log.ReadLine(line));
  }

  if (findings != nullptr) {
    ++findings->calls_counted;
    if (new_user_mark == '*') ++findings->new_users;
  }
  if (call.baud_class < 0) return Status::Ok();  // local calls are not listed
  call.entry.new_user_mark = new_user_mark;
  callers.InsertCaller(time, call.entry);
  return Status::Ok();
}

}  // namespace

Status ProcessCallBlock(LogReader& log, const ActivityLabels& labels, NodeStats& run, int node,
                        CallerList& callers, LogPassFindings* findings) {
  LogPassScratch scratch(labels, node);
  return ProcessBlock(log, scratch, run, callers, findings);
}

Status RunLogPass(FileSystem& files, std::string_view log_path, const ActivityLabels& labels, NodeStats& run,
                  int node, CallerList& callers, LogPassFindings* findings) {
  QX_ASSIGN_OR_RETURN(std::unique_ptr<File> file, files.OpenHostFile(log_path));
  LogReader log(*file);
  LogPassScratch scratch(labels, node);
  // Everything up to the first separator line is the preamble.
  QX_TRY(SkipBlock(log, scratch.line));
  while (true) {
    QX_ASSIGN_OR_RETURN(const bool at_end, log.AtEnd());
    if (at_end) break;
    QX_TRY(ProcessBlock(log, scratch, run, callers, findings));
  }
  if (findings != nullptr && log.end_mark_offset()) {
    QX_ASSIGN_OR_RETURN(const std::uint64_t size, file->Size());
    const std::uint64_t text_end = *log.end_mark_offset() + 1;
    if (size > text_end) findings->bytes_after_end_mark = size - text_end;
  }
  return file->Close();
}

}  // namespace quorix
