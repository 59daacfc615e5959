/*
 * Writes a framed table that sets uploaders beside downloaders, each with name, file count and
 * megabytes. WriteTransfersBulletin sends the borders, headings, one row per used place and
 * closing lines through one BulletinWriter, stopping at the first failure. Entries are taken in
 * slot order, so both Rankings have to be sorted already. Border and AppendHalf must agree on the
 * cell widths for the bars to line up.
 */
#include "users/transfers_bulletin.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "files/bulletin_writer.h"
#include "text/number_format.h"

namespace quorix {

namespace {

constexpr int kNameCell = 25;
// Holds the 4 columns of file count and the 6 of megabytes that AppendHalf writes.
constexpr int kCountCell = 10;

// " @1F@" and a frame line of name and count cells, joints between them.
std::string Border(char left, char line, char joint, char right) {
  return " @1F@" + std::string(1, left) + std::string(kNameCell, line) + joint +
         std::string(kCountCell, line) + joint + std::string(kNameCell, line) + joint +
         std::string(kCountCell, line) + right + "@07@";
}

// Dividing by 1024.0 keeps the fraction: 1536 gives 1.5, where whole-number division would give 1.
std::string Megabytes(std::int32_t kilobytes) { return FormatFixed(kilobytes / 1024.0, 6, 1); }

// Adds one half of a row: name padded to 25 columns, file count in 4, megabytes in 6.
void AppendHalf(std::string& line, const RankEntry& entry, std::uint16_t files, std::int32_t kilobytes) {
  const std::string_view name = entry.name.view();
  line += "@1A@";
  line += name;
  if (name.size() < static_cast<std::size_t>(kNameCell)) line.append(kNameCell - name.size(), ' ');
  line += "@1F@\xB3@1E@";
  line += FormatInt(files, 4);
  line += "@1E@";
  line += Megabytes(kilobytes);
  line += "@1F@\xB3";
}

}  // namespace

Result<std::uint64_t> WriteTransfersBulletin(FileSystem& files, int places, const Ranking& uploaders,
                                             const Ranking& downloaders, std::string_view path) {
  QX_ASSIGN_OR_RETURN(BulletinWriter bulletin, BulletinWriter::Create(files, path));
  QX_TRY(bulletin.Line("@CLS@"));
  QX_TRY(bulletin.Line(Border('\xD5', '\xCD', '\xD1', '\xB8')));
  QX_TRY(bulletin.Line(" @1F@\xB3     Top 10 Uploaders    \xB3Uls   Meg \xB3    Top 10 Downloaders   \xB3"
                       "Dls   Meg \xB3@07@"));
  QX_TRY(bulletin.Line(Border('\xC6', '\xCD', '\xD8', '\xB5')));
  const std::size_t used = UsedPlaces(places);
  std::string line;  // one row at a time, its room kept from row to row
  for (std::size_t slot = 0; slot < used; ++slot) {
    const RankEntry& uploader = uploaders.slots[slot];
    const RankEntry& downloader = downloaders.slots[slot];
    // Just the opening bar is needed here: each half ends with its own bar, and the first half's
    // also opens the second.
    line.assign(" @1F@\xB3");
    AppendHalf(line, uploader, uploader.uploads(), uploader.kb_uploaded);
    AppendHalf(line, downloader, downloader.downloads(), downloader.kb_downloaded);
    line += "@07@";
    QX_TRY(bulletin.Line(line));
  }
  QX_TRY(bulletin.Line(Border('\xC0', '\xC4', '\xC1', '\xD9')));
  QX_TRY(bulletin.Line(std::string(39, ' ') + std::string(kCreditLine)));
  QX_TRY(bulletin.Line("@PAUSE@"));
  QX_TRY(bulletin.Close());
  // Reached only once Close has succeeded, so a failed close returns its error instead of a size.
  return bulletin.size();
}

}  // namespace quorix
