#include "activity/who_called_bulletin.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "common/bulletin_writer.h"
#include "common/number_format.h"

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

Status WriteScreenHead(BulletinWriter& out) {
  QX_TRY(out.Line(kTopBorder));
  QX_TRY(out.Line(kColumnHeading));
  return out.Line(kRule);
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

// One call's line, built in the caller's buffer.
void EntryLine(const CallerEntry& entry, std::string& line) {
  line.assign(kEntryStart);
  AppendRight(line, std::string_view(&entry.new_user_mark, 1), 3);
  AppendRight(line, entry.time.view(), 7);
  line += ' ';
  AppendLeft(line, entry.name.view(), 24);
  line += ' ';
  AppendLeft(line, entry.location.view(), 24);
  AppendRight(line, entry.node.view(), 4);
  AppendRight(line, entry.baud.view(), 8);
  line += ' ';
  line += kLineEnd;
}

}  // namespace

Result<std::uint64_t> WriteWhoCalledBulletin(FileSystem& files, const CallerList& callers, std::string_view path) {
  QX_ASSIGN_OR_RETURN(BulletinWriter out, BulletinWriter::Create(files, path));
  QX_TRY(out.Line("@CLS@"));
  QX_TRY(out.Line(kTitle));
  QX_TRY(WriteScreenHead(out));

  std::int64_t calls = 0;
  std::int64_t new_users = 0;
  std::string line;
  for (const auto& [time, entry] : callers) {
    ++calls;
    if (entry.new_user_mark == '*') ++new_users;
    if (calls % kCallsPerScreen == 0) {
      QX_TRY(out.Line(kBottomBorder));
      QX_TRY(out.Line("@PAUSE@"));
      QX_TRY(out.Line("@CLS@"));
      QX_TRY(WriteScreenHead(out));
    }
    EntryLine(entry, line);
    QX_TRY(out.Line(line));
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
