/*
 * Writes a two-column box with callers on the left and message writers on the right, one line per
 * used place. WriteCallersBulletin builds each row from two AppendHalf calls in one reused string
 * and passes it to a BulletinWriter, ending early if a step fails. Both Rankings must be sorted
 * beforehand, since slot order is taken as place order.
 */
#include "users/callers_bulletin.h"

#include <string>

#include "files/bulletin_writer.h"
#include "text/number_format.h"

namespace quorix {

namespace {

constexpr int kHalfWidth = 38;  // columns between the vertical bars of a half

std::string Border(char left, char middle, char right) {
  return "@1F@" + std::string(1, left) + std::string(kHalfWidth, '\xCD') + middle +
         std::string(kHalfWidth, '\xCD') + right;
}

// Adds one half of a row: place number, name padded to 25 columns, count in 7.
void AppendHalf(std::string& line, int place, const RankEntry& entry, std::uint16_t count) {
  // After the bar come 1 space, 2 columns of place, 2 of punctuation, 25 of name and 7 of count,
  // 37 in all; the space that the row builder adds makes kHalfWidth, 38. Codes such as @1F@ are
  // not part of this count.
  const std::string_view name = entry.name.view();
  line += "@1F@\xB3 ";
  line += FormatInt(place, 2);
  line += ". @1A@";
  line += name;
  if (name.size() < kRankNameCapacity) line.append(kRankNameCapacity - name.size(), ' ');
  line += FormatInt(count, 7);
}

}  // namespace

Result<std::uint64_t> WriteCallersBulletin(FileSystem& files, int places, const Ranking& callers,
                                           const Ranking& writers, std::string_view path) {
  QX_ASSIGN_OR_RETURN(BulletinWriter bulletin, BulletinWriter::Create(files, path));
  QX_TRY(bulletin.Line("@CLS@"));
  QX_TRY(bulletin.Line(Border('\xD5', '\xD1', '\xB8')));
  QX_TRY(bulletin.Line("@1F@\xB3@1E@ Top 10 Callers           Times Called"
                       "@1F@\xB3@1E@ Top 10 Message Writers    Number Msgs@1F@\xB3"));
  QX_TRY(bulletin.Line(Border('\xC6', '\xD8', '\xB5')));
  const std::size_t used = UsedPlaces(places);
  std::string line;  // one row at a time, its room kept from row to row
  for (std::size_t slot = 0; slot < used; ++slot) {
    const int place = static_cast<int>(slot) + 1;
    // A place nobody took still gets its row, with a blank name and a count of 0.
    const RankEntry& caller = callers.slots[slot];
    const RankEntry& writer = writers.slots[slot];
    line.clear();
    AppendHalf(line, place, caller, caller.times_called());
    line += " ";
    AppendHalf(line, place, writer, writer.messages_written());
    line += " @1F@\xB3";
    QX_TRY(bulletin.Line(line));
  }
  QX_TRY(bulletin.Line(Border('\xD4', '\xCF', '\xBE') + "@07@"));
  QX_TRY(bulletin.Line(std::string(40, ' ') + std::string(kCreditLine)));
  QX_TRY(bulletin.Line("@PAUSE@"));
  QX_TRY(bulletin.Close());
  return bulletin.size();
}

}  // namespace quorix
