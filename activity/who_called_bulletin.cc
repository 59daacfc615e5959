#include "activity/who_called_bulletin.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "activity/short_copy.h"
#include "files/bulletin_writer.h"
#include "text/number_format.h"

namespace quorix {

namespace {

constexpr int kCallsPerScreen = 16;

std::string Frame(unsigned char left, unsigned char right) {
  return " @1F@" + std::string(1, static_cast<char>(left)) + std::string(73, '\xCD') +
         std::string(1, static_cast<char>(right)) + "@07@";
}

const std::string kTitle = std::string(30, ' ') + "@0F@ Who Called Yesterday";
const std::string kTopBorder = Frame(0xD5, 0xB8);
const std::string kRule = Frame(0xC6, 0xB5);
const std::string kBottomBorder = Frame(0xD4, 0xBE);
const std::string kColumnHeading = " @1F@\xB3@1A@ New Time  Who" + std::string(22, ' ') + "From" +
                                   std::string(21, ' ') + "Node  Baud @1F@ \xB3@07@";
const std::string kEntryStart = " @1F@\xB3@1E@";
const std::string kLineEnd = "@1F@\xB3@07@";
const std::string kSummaryStart = " @1F@\xB3@1A@";

void AppendLine(std::string& text, std::string_view line) {
  text.append(line);
  text.append("\r\n");
}

void AppendScreenHead(std::string& text) {
  AppendLine(text, kTopBorder);
  AppendLine(text, kColumnHeading);
  AppendLine(text, kRule);
}

// Text right-aligned in `width`, or left-aligned, never cut; as PadLeft and
// PadRight, appended to the line in place.
void AppendRight(std::string& line, std::string_view text, std::size_t width) {
  if (text.size() < width) line.append(width - text.size(), ' ');
  line.append(text);
}
void AppendLeft(std::string& line, std::string_view text, std::size_t width) {
  line.append(text);
  if (text.size() < width) line.append(width - text.size(), ' ');
}

// One call's line and its line end, as the cells above give it.
void AppendEntryLineByCells(std::string& text, const CallerEntry& entry) {
  text.append(kEntryStart);
  AppendRight(text, std::string_view(&entry.new_user_mark, 1), 3);
  AppendRight(text, entry.time.view(), 7);
  text += ' ';
  AppendLeft(text, entry.name.view(), 24);
  text += ' ';
  AppendLeft(text, entry.location.view(), 24);
  AppendRight(text, entry.node.view(), 4);
  AppendRight(text, entry.baud.view(), 8);
  text += ' ';
  text.append(kLineEnd);
  text.append("\r\n");
}

// Every field but the baud text fits its cell, so an entry line whose baud
// text does too has a fixed layout: a blank line with its frame, into which
// the fields are copied.
constexpr std::size_t kMarkEnd = 13;      // the mark right-aligned in 3 after the entry start
constexpr std::size_t kTimeEnd = 20;      // the time right-aligned in 7
constexpr std::size_t kNameStart = 21;    // after a blank
constexpr std::size_t kPlaceStart = 46;   // after the name's 24 and a blank
constexpr std::size_t kNodeEnd = 74;      // after the location's 24, right-aligned in 4
constexpr std::size_t kBaudEnd = 82;      // right-aligned in 8; a blank and the line end follow
constexpr std::size_t kBaudCell = 8;
static_assert(decltype(CallerEntry::time)::kCapacity <= kTimeEnd - kMarkEnd &&
              decltype(CallerEntry::name)::kCapacity <= kPlaceStart - 1 - kNameStart &&
              decltype(CallerEntry::location)::kCapacity <= kNodeEnd - 4 - kPlaceStart &&
              decltype(CallerEntry::node)::kCapacity <= 4);

const std::string kBlankEntryLine = [] {
  std::string line(kEntryStart);
  line.resize(kBaudEnd + 1, ' ');
  line += kLineEnd;
  line += "\r\n";
  return line;
}();

void AppendEntryLine(std::string& text, const CallerEntry& entry) {
  if (entry.baud.size() > kBaudCell) {
    AppendEntryLineByCells(text, entry);
    return;
  }
  const std::size_t at = text.size();
  text.append(kBlankEntryLine);
  char* line = text.data() + at;
  line[kMarkEnd - 1] = entry.new_user_mark;
  const auto right = [&](std::size_t end, std::string_view field) {
    CopyShort(line + end - field.size(), field.data(), field.size());
  };
  const auto left = [&](std::size_t start, std::string_view field) {
    CopyShort(line + start, field.data(), field.size());
  };
  right(kTimeEnd, entry.time.view());
  left(kNameStart, entry.name.view());
  left(kPlaceStart, entry.location.view());
  right(kNodeEnd, entry.node.view());
  right(kBaudEnd, entry.baud.view());
}

// What closes a screen and opens the next: the bottom border, a pause, a
// cleared screen and the screen's head (the title is not repeated).
const std::string kScreenBreak = [] {
  std::string text;
  AppendLine(text, kBottomBorder);
  AppendLine(text, "@PAUSE@");
  AppendLine(text, "@CLS@");
  AppendScreenHead(text);
  return text;
}();

// A block of consecutive calls of the list and the text of their lines, a
// screen break going before every 16th call of the whole list.
struct CallLines : TaskPool::Job {
  void Run() override {
    text.reserve(entries.size() * 112);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const std::int64_t number = first_number + static_cast<std::int64_t>(i);
      if (number % kCallsPerScreen == 0) text.append(kScreenBreak);
      if (entries[i]->new_user_mark == '*') ++new_users;
      AppendEntryLine(text, *entries[i]);
    }
  }

  std::int64_t first_number = 1;  // of the first call, counted from 1
  std::vector<const CallerEntry*> entries;
  std::string text;
  std::int64_t new_users = 0;
};

// About 110 KiB of text: enough to share out, few enough bytes waiting.
constexpr std::size_t kCallsPerBlock = 1024;

// Formats blocks of calls, on the pool's workers when there is a pool, and
// writes their text in list order. Blocks still being formatted when the
// writing ends early are waited for, as they read the list.
class CallLineWriter {
 public:
  CallLineWriter(BulletinWriter& out, TaskPool* pool)
      : out_(out), pool_(pool), window_(pool != nullptr ? 2 * pool->size() : 0) {}
  ~CallLineWriter() {
    // The write already failed; what the blocks met no longer matters.
    for (const auto& block : pending_) pool_->WaitAndDrop(*block);
  }
  CallLineWriter(const CallLineWriter&) = delete;
  CallLineWriter& operator=(const CallLineWriter&) = delete;

  Status Add(const CallerEntry& entry) {
    if (!block_) {
      block_ = std::make_shared<CallLines>();
      block_->first_number = calls_ + 1;
      block_->entries.reserve(kCallsPerBlock);
    }
    block_->entries.push_back(&entry);
    ++calls_;
    if (block_->entries.size() == kCallsPerBlock) return Send();
    return Status::Ok();
  }

  // Writes every block; gives the number of new users.
  Result<std::int64_t> Finish() {
    if (block_) QX_TRY(Send());
    while (!pending_.empty()) QX_TRY(WriteOldest());
    return new_users_;
  }

  std::int64_t calls() const { return calls_; }

 private:
  Status Send() {
    std::shared_ptr<CallLines> block = std::move(block_);
    block_.reset();
    if (pool_ == nullptr) {
      block->Run();
      return Write(*block);
    }
    pool_->Submit(block);
    pending_.push_back(std::move(block));
    if (pending_.size() > window_) return WriteOldest();
    return Status::Ok();
  }

  Status WriteOldest() {
    const std::shared_ptr<CallLines> block = std::move(pending_.front());
    pending_.pop_front();
    pool_->Wait(*block);
    return Write(*block);
  }

  Status Write(const CallLines& block) {
    new_users_ += block.new_users;
    return out_.Write(block.text);
  }

  BulletinWriter& out_;
  TaskPool* const pool_;
  const std::size_t window_;
  std::shared_ptr<CallLines> block_;
  std::deque<std::shared_ptr<CallLines>> pending_;
  std::int64_t calls_ = 0;
  std::int64_t new_users_ = 0;
};

}  // namespace

Result<std::uint64_t> WriteWhoCalledBulletin(FileSystem& files, const CallerList& callers, std::string_view path,
                                             TaskPool* pool) {
  QX_ASSIGN_OR_RETURN(BulletinWriter out, BulletinWriter::Create(files, path));
  std::string head;
  AppendLine(head, "@CLS@");
  AppendLine(head, kTitle);
  AppendScreenHead(head);
  QX_TRY(out.Write(head));

  std::int64_t calls = 0;
  std::int64_t new_users = 0;
  {
    TaskPool* const workers = pool != nullptr && pool->size() > 0 ? pool : nullptr;
    callers.Order(workers);
    CallLineWriter lines(out, workers);
    for (const auto& [time, entry] : callers) QX_TRY(lines.Add(entry));
    QX_ASSIGN_OR_RETURN(new_users, lines.Finish());
    calls = lines.calls();
  }

  QX_TRY(out.Line(kRule));
  QX_TRY(out.Line(kSummaryStart + "           There were " + FormatInt(new_users, 3) + " new users yesterday from " +
                  FormatInt(calls, 3) + " calls.            " + kLineEnd));
  QX_TRY(out.Line(kBottomBorder));
  QX_TRY(out.Line(std::string(38, ' ') + std::string(kCreditLine)));
  QX_TRY(out.Line("@PAUSE@"));
  QX_TRY(out.Close());
  return out.size();
}

}  // namespace quorix
