#include "catalogue/file_list_bulletin.h"

#include <string>

#include "catalogue/catalogue_format.h"
#include "catalogue/progress_bar.h"
#include "common/fixed_string.h"
#include "common/number_format.h"
#include "common/text.h"

namespace quorix {

namespace {

constexpr std::size_t kListPathCapacity = 67;
constexpr std::string_view kWritingLabel = "Writing";
constexpr int kWritingRow = 2;
constexpr int kBarCells = 20;

void AddArea(ListTotals& system, const ListTotals& area) {
  system.kilobytes += area.kilobytes;
  system.downloads += area.downloads;
}

}  // namespace

Result<BulletinWriter> WriteListHeader(FileSystem& files, std::string_view list_path,
                                       std::string_view system_name, std::string_view sysop_line,
                                       std::string_view date_line) {
  QX_ASSIGN_OR_RETURN(BulletinWriter bulletin,
                      BulletinWriter::Create(files, CutTo(list_path, kListPathCapacity)));
  QX_TRY(bulletin.Line(Centred(system_name)));
  QX_TRY(bulletin.Line(Centred(sysop_line)));
  QX_TRY(bulletin.Line(Centred(date_line)));
  return bulletin;
}

void AppendFileLine(std::string& line, const ListedFile& file) {
  line.append(file.name);
  if (file.name.size() < 13) line.append(13 - file.name.size(), ' ');
  AppendSizeField(line, file.size);
  line.append("K ");
  line.append(file.description);
}

Status WriteAreaHeader(BulletinWriter& bulletin, unsigned area, std::string_view area_name) {
  QX_TRY(bulletin.Line());
  QX_TRY(bulletin.Line(Repeated(' ', 23) + "**  File Area " + FormatInt(area) + "-" +
                       std::string(area_name) + " **"));
  QX_TRY(bulletin.Line());
  QX_TRY(bulletin.Line());
  QX_TRY(bulletin.Line("File Name     Size  File Description"));
  return bulletin.Line(std::string(13, '-') + " " + std::string(5, '-') + " " +
                       std::string(59, '-'));
}

Status WriteAreaTotals(BulletinWriter& bulletin, unsigned area, const ListTotals& totals) {
  QX_TRY(bulletin.Line());
  QX_TRY(bulletin.Line());
  QX_TRY(bulletin.Line(Repeated(' ', 30) + "Totals for area: " + FormatInt(area)));
  QX_TRY(bulletin.Line(Repeated(' ', 30) + "Total Downloads: " + FormatInt(totals.downloads)));
  QX_TRY(bulletin.Line(Repeated(' ', 30) + "Total Files    : " + FormatInt(totals.files)));
  QX_TRY(bulletin.Line(Repeated(' ', 30) + "Total Megs     : " + FormatFixed(totals.kilobytes / 1000, 7, 2)));
  return bulletin.Line("\f");
}

Status WriteGrandTotals(BulletinWriter& bulletin, std::string_view system_name,
                        const ListTotals& totals) {
  QX_TRY(bulletin.Line(Centred("Grand File Totals for:")));
  QX_TRY(bulletin.Line(Centred(system_name)));
  QX_TRY(bulletin.Line());
  QX_TRY(bulletin.Line(Repeated(' ', 28) + "Total System Downloads: " + FormatInt(totals.downloads)));
  QX_TRY(bulletin.Line(Repeated(' ', 28) + "Total System Files    : " + FormatInt(totals.files)));
  QX_TRY(bulletin.Line(Repeated(' ', 28) + "Total System Megs     : " +
                       FormatFixed(totals.kilobytes / 1000, 8, 2)));
  QX_TRY(bulletin.Line());
  QX_TRY(bulletin.Line());
  QX_TRY(bulletin.Line(Repeated(' ', 38) + "Quorix v4.0"));
  QX_TRY(bulletin.Line(Repeated(' ', 22) + std::string(kListCreditSentence)));
  QX_TRY(bulletin.Line(Repeated(' ', 41) + "- by -"));
  QX_TRY(bulletin.Line(Repeated(' ', 39) + std::string(kListFirstAuthor)));
  QX_TRY(bulletin.Line(Repeated(' ', 43) + "&"));
  QX_TRY(bulletin.Line(Repeated(' ', 36) + std::string(kListSecondAuthor)));
  return bulletin.Close();
}

Status WriteFileList(BulletinWriter& bulletin, std::span<const CatalogueEntry> list,
                     const AreaNameTable& area_names, File& catalogue, std::string_view system_name,
                     Console& console) {
  ListTotals area;
  ListTotals system;
  unsigned current_area = 0;
  bool area_open = false;
  std::size_t written = 0;
  ProgressMarks marks(console, kWritingLabel, kWritingRow);
  ListedRecords records(catalogue, list);
  std::string line;  // one buffer for every file line

  for (std::size_t i = 0; i < list.size(); ++i) {
    ++written;
    QX_ASSIGN_OR_RETURN(const ListedFile* listed, records.Next());
    const ListedFile& record = *listed;
    const double share = static_cast<double>(written) / static_cast<double>(list.size());
    QX_TRY(marks.Mark(static_cast<int>(RoundHalfAway(share * kBarCells))));

    if (record.area != current_area) {
      if (area_open) {
        QX_TRY(WriteAreaTotals(bulletin, current_area, area));
        AddArea(system, area);
        area = ListTotals{};
      }
      QX_TRY(WriteAreaHeader(bulletin, record.area, area_names.Name(record.area)));
      current_area = record.area;
      area_open = true;
    }

    line.clear();
    AppendFileLine(line, record);
    QX_TRY(bulletin.Line(line));
    ++area.files;
    ++system.files;
    area.downloads += record.downloads;
    area.kilobytes += Kilobytes(record.size);
  }

  // Written even when nothing was listed: it then names area 0 with zero totals.
  QX_TRY(WriteAreaTotals(bulletin, current_area, area));
  AddArea(system, area);
  return WriteGrandTotals(bulletin, system_name, system);
}

}  // namespace quorix
