/*
 * Writes the framed table of most downloaded files, with @ display codes in its lines. The table
 * gives only record numbers, in rank order; each row's fields are read again from the open
 * catalogue as the row is written. The first failed read or write ends the work, and its error is
 * passed up to the caller.
 */
#include "catalogue/top_files_bulletin.h"

#include "catalogue/catalogue_format.h"
#include "files/bulletin_writer.h"
#include "text/fixed_string.h"
#include "text/number_format.h"

namespace quorix {

namespace {

constexpr std::size_t kTopPathCapacity = 67;
constexpr std::size_t kFrameInside = 73;
constexpr std::size_t kShownDescription = 47;

// A horizontal frame line between the given corner characters.
std::string FrameLine(char left, char right) {
  return "  @1F@" + std::string(1, left) + std::string(kFrameInside, '\xCD') + std::string(1, right) +
         "@07@";
}

Status WriteBody(BulletinWriter& bulletin, std::string_view system_name, const TopTable& table,
                 File& catalogue, std::vector<FileRecord>* shown) {
  // The lines that are the same in every bulletin, made once.
  static const std::string top_frame = FrameLine('\xD5', '\xB8');
  // The text takes 52 columns and the spaces 21, together the 73 between the frame's sides; codes
  // take no column.
  static const std::string heading = "  @1F@\xB3@1E@    File     Dnlds  Size                Description @1F@" +
                                     std::string(21, ' ') + "\xB3@07@";
  static const std::string middle_frame = FrameLine('\xC6', '\xB5');
  static const std::string empty_row = EmptyTopRow();
  static const std::string bottom_frame = FrameLine('\xD4', '\xBE');
  static const std::string credit = std::string(41, ' ') + std::string(kCreditLine);
  QX_TRY(bulletin.Line("@CLS@"));
  QX_TRY(bulletin.Line(Centred("  @0F@Top 15 Files Downloaded From " + std::string(system_name))));
  QX_TRY(bulletin.Line(top_frame));
  QX_TRY(bulletin.Line(heading));
  QX_TRY(bulletin.Line(middle_frame));
  for (std::size_t slot = 0; slot < kTopShown; ++slot) {
    // Record 0 marks an unused slot. It still gets a row, so the frame has kTopShown rows however
    // few files there are.
    if (table[slot].record == 0) {
      QX_TRY(bulletin.Line(empty_row));
      continue;
    }
    QX_ASSIGN_OR_RETURN(const FileRecord record, ReadFileRecord(catalogue, table[slot].record));
    QX_TRY(bulletin.Line(TopFileRow(record)));
    // Appended only after its row was written, without clearing first; after a failure the
    // caller's vector holds the rows done so far.
    if (shown != nullptr) shown->push_back(record);
  }
  QX_TRY(bulletin.Line(bottom_frame));
  QX_TRY(bulletin.Line(credit));
  return bulletin.Line("@PAUSE@");
}

}  // namespace

std::string TopFileRow(const FileRecord& record) {
  // Besides the size, the pieces fill 13 + 5 + 2 + 47 + 1 = 68 columns, which leaves SizeField 5
  // of the 73.
  return "  @1F@\xB3@1A@" + PadRight(record.name, 13) + "@1E@" + FormatInt(record.downloads, 5) +
         "@1E@" + SizeField(record.size) + "K @1A@" +
         PadRight(CutTo(record.description, kShownDescription), kShownDescription) + " @1F@\xB3@07@";
}

std::string EmptyTopRow() { return "  @1F@\xB3" + std::string(kFrameInside, ' ') + "\xB3@07@"; }

Result<std::uint64_t> WriteTopFiles(FileSystem& files, std::string_view top_path, std::string_view system_name,
                                    const TopTable& table, File& catalogue,
                                    std::vector<FileRecord>* shown) {
  QX_ASSIGN_OR_RETURN(BulletinWriter bulletin,
                      BulletinWriter::Create(files, CutTo(top_path, kTopPathCapacity)));
  // On a failure the writer leaves the old bulletin in place when it goes out of scope.
  QX_TRY(WriteBody(bulletin, system_name, table, catalogue, shown));
  // Closed explicitly so that a failure here is returned instead of a size.
  QX_TRY(bulletin.Close());
  return bulletin.size();
}

}  // namespace quorix
