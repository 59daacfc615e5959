#include "activity/who_called_bulletin.h"

#include <cstdint>
#include <string>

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

std::string EntryLine(const CallerEntry& entry) {
  return kEntryStart + PadLeft(std::string(1, entry.new_user_mark), 3) + PadLeft(entry.time, 7) + " " +
         PadRight(entry.name, 24) + " " + PadRight(entry.location, 24) + PadLeft(entry.node, 4) +
         PadLeft(entry.baud, 8) + " " + kLineEnd;
}

}  // namespace

Status WriteWhoCalledBulletin(FileSystem& files, const CallerList& callers, std::string_view path) {
  QX_ASSIGN_OR_RETURN(BulletinWriter out, BulletinWriter::Create(files, path));
  QX_TRY(out.Line("@CLS@"));
  QX_TRY(out.Line(kTitle));
  QX_TRY(WriteScreenHead(out));

  std::int64_t calls = 0;
  std::int64_t new_users = 0;
  for (const auto& [time, entry] : callers) {
    ++calls;
    if (entry.new_user_mark == '*') ++new_users;
    if (calls % kCallsPerScreen == 0) {
      QX_TRY(out.Line(kBottomBorder));
      QX_TRY(out.Line("@PAUSE@"));
      QX_TRY(out.Line("@CLS@"));
      QX_TRY(WriteScreenHead(out));
    }
    QX_TRY(out.Line(EntryLine(entry)));
  }

  QX_TRY(out.Line(kRule));
  QX_TRY(out.Line(kSummaryStart + "           There were " + FormatInt(new_users, 3) + " new users yesterday from " +
                  FormatInt(calls, 3) + " calls.            " + kLineEnd));
  QX_TRY(out.Line(kBottomBorder));
  QX_TRY(out.Line(std::string(38, ' ') + std::string(kCreditLine)));
  QX_TRY(out.Line("@PAUSE@"));
  return out.Close();
}

}  // namespace quorix
