#include "activity/who_called_bulletin.h"

#include <cstdint>
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/short_copy.h"
#include "files/bulletin_writer.h"
#include "text/number_format.h"
#include "work/in_order_pass.h"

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

// An entry line: its frame, the mark right-aligned in 3, the time in 7, a
// blank, the name left-aligned in 24, a blank, the location in 24, the node
// right-aligned in 4, the baud text in 8, a blank and the frame. Only the
// baud text may be wider than its cell: it then pushes the line's end out.
// The line is a blank one with its frame, into which the fields are copied.
constexpr std::size_t kMarkEnd = 13;
constexpr std::size_t kTimeEnd = 20;
constexpr std::size_t kNameStart = 21;
constexpr std::size_t kPlaceStart = 46;
constexpr std::size_t kNodeEnd = 74;
constexpr std::size_t kBaudEnd = 82;
constexpr std::size_t kBaudCell = 8;
static_assert(decltype(CallerEntry::time)::kCapacity <= kTimeEnd - kMarkEnd &&
              decltype(CallerEntry::name)::kCapacity <= kPlaceStart - 1 - kNameStart &&
              decltype(CallerEntry::location)::kCapacity <= kNodeEnd - 4 - kPlaceStart &&
              decltype(CallerEntry::node)::kCapacity <= 4 && kNodeEnd + kBaudCell == kBaudEnd);

const std::string kBlankEntryLine = [] {
  std::string line(kEntryStart);
  line.resize(kBaudEnd + 1, ' ');
  line += kLineEnd;
  line += "\r\n";
  return line;
}();

void AppendEntryLine(std::string& text, const CallerEntry& entry) {
  const std::size_t wider = entry.baud.size() > kBaudCell ? entry.baud.size() - kBaudCell : 0;
  const std::size_t at = text.size();
  if (wider == 0) {
    text.append(kBlankEntryLine);
  } else {
    text.append(kBlankEntryLine, 0, kBaudEnd);
    text.append(wider, ' ');
    text.append(kBlankEntryLine, kBaudEnd);
  }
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
  right(kBaudEnd + wider, entry.baud.view());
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

// About 110 KiB of text: enough to share out, few enough bytes waiting.
constexpr std::size_t kCallsPerBlock = 1024;

// A block of consecutive calls of the list and the text of their lines, a
// screen break going before every 16th call of the whole list.
struct CallLines {
  std::size_t first = 0;  // the list position of the first call
  std::size_t count = 0;
  std::string text;
  std::int64_t new_users = 0;
};

void FormatCallLines(const CallerList& callers, CallLines& block) {
  block.text.clear();
  block.text.reserve(block.count * 112);
  block.new_users = 0;
  CallerList::const_iterator call = callers.At(block.first);
  for (std::size_t i = 0; i < block.count; ++i, ++call) {
    const CallerEntry& entry = call->second;
    const auto number = static_cast<std::int64_t>(block.first + i) + 1;
    if (number % kCallsPerScreen == 0) block.text.append(kScreenBreak);
    if (entry.new_user_mark == '*') ++block.new_users;
    AppendEntryLine(block.text, entry);
  }
}

}  // namespace

Result<std::uint64_t> WriteWhoCalledBulletin(FileSystem& files, const CallerList& callers, std::string_view path,
                                             const Workers& workers) {
  QX_ASSIGN_OR_RETURN(BulletinWriter out, BulletinWriter::Create(files, path));
  std::string head;
  AppendLine(head, "@CLS@");
  AppendLine(head, kTitle);
  AppendScreenHead(head);
  QX_TRY(out.Write(head));

  // The lines are formatted by the workers, a block of calls at a time, and
  // written in list order.
  callers.Order(workers);
  const std::size_t calls = callers.size();
  std::int64_t new_users = 0;
  {
    InOrderPass<CallLines> lines(
        workers, {.blocks = (calls + kCallsPerBlock - 1) / kCallsPerBlock, .fill_on = FillOn::kHere},
        [calls](std::size_t index, CallLines& block) {
          block.first = index * kCallsPerBlock;
          block.count = std::min(kCallsPerBlock, calls - block.first);
          return true;
        },
        [&callers](CallLines& block) { FormatCallLines(callers, block); });
    while (const CallLines* block = lines.Next()) {
      new_users += block->new_users;
      QX_TRY(out.Write(block->text));
    }
  }

  QX_TRY(out.Line(kRule));
  QX_TRY(out.Line(kSummaryStart + "           There were " + FormatInt(new_users, 3) + " new users yesterday from " +
                  FormatInt(static_cast<std::int64_t>(calls), 3) + " calls.            " + kLineEnd));
  QX_TRY(out.Line(kBottomBorder));
  QX_TRY(out.Line(std::string(38, ' ') + std::string(kCreditLine)));
  QX_TRY(out.Line("@PAUSE@"));
  QX_TRY(out.Close());
  return out.size();
}

}  // namespace quorix
