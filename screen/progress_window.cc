/*
 * Draws a fixed status box on the console and changes single cells in it as reports go on.
 * DrawTitleBox comes first: it clears the screen, draws the frame and leaves the box as the
 * current window, which DrawReportLabels needs. SetMarker selects the box itself, so it also works
 * after OpenScanWindow.
 */
#include "screen/progress_window.h"

#include <string>

#include "text/number_format.h"
#include "text/text.h"

namespace quorix {

namespace {

constexpr std::string_view kLabels[8] = {"File List", "Top Files", "Top Up/Dn", "Top Call",
                                         "Act Log",   "Comb Log",  "Who Yest",  "Dir Video"};

Status UseProgressWindow(Console& console) {
  return console.Window(kProgressWindow.left, kProgressWindow.top, kProgressWindow.right,
                        kProgressWindow.bottom);
}

// Four labels to a row, 13 columns apart: marker 6 gives 1 + 13 * (5 % 4) = column 14, in row 10,
// just right of the bar DrawTitleBox puts in column 13.
int MarkerColumn(int marker) { return 1 + 13 * ((marker - 1) % 4); }
int MarkerRow(int marker) { return marker <= 4 ? 9 : 10; }

}  // namespace

// The mask keeps the index inside the table: marker 9 gives the first label, 0 the last.
std::string_view MarkerLabel(int marker) { return kLabels[(marker - 1) & 7]; }

Status DrawTitleBox(Console& console, std::string_view shown_name) {
  QX_TRY(console.Window(1, 1, kScreenColumns, kScreenRows));
  console.SetAttribute(kAttrBackground);
  QX_TRY(console.ClearWindow());
  QX_TRY(UseProgressWindow(console));
  console.SetAttribute(kAttrWindow);
  QX_TRY(console.ClearWindow());

  const std::string horizontal = Repeated(0xC4, 12);
  QX_TRY(console.GotoXY(20, 1));
  QX_TRY(console.Write(kProgramTitle));
  QX_TRY(console.GotoXY(11, 2));
  QX_TRY(console.Write(kAuthorLine));
  QX_TRY(console.GotoXY(1, 3));
  QX_TRY(console.Write(Repeated(0xC4, 51)));
  QX_TRY(console.GotoXY(1, 6));
  QX_TRY(console.Write(Repeated(0xC4, 25) + "\xC2" + Repeated(0xC4, 25)));
  QX_TRY(console.GotoXY(1, 7));
  // Twelve characters of caption, twelve of name and a blank put the bar in column 26, under the
  // tee above.
  QX_TRY(console.Write(" Cfg File : " + PadLeft(shown_name, 12) + " \xB3"));
  QX_TRY(console.GotoXY(1, 8));
  QX_TRY(console.Write(horizontal + "\xC2" + horizontal + "\xC5" + horizontal + "\xC2" + horizontal));
  const std::string bars = "\xB3" + std::string(12, ' ') + "\xB3" + std::string(12, ' ') + "\xB3";
  QX_TRY(console.GotoXY(13, 9));
  QX_TRY(console.Write(bars));
  QX_TRY(console.GotoXY(13, 10));
  return console.Write(bars);
}

Status DrawReportLabels(Console& console, const std::array<std::uint8_t, 8>& report_flags) {
  for (int marker = 1; marker <= 8; ++marker) {
    console.SetAttribute(report_flags[marker - 1] != 0 ? kAttrWindow : kAttrOff);
    QX_TRY(console.GotoXY(MarkerColumn(marker), MarkerRow(marker)));
    QX_TRY(console.Write("\xF9 " + std::string(MarkerLabel(marker))));  // F9h: the bullet
  }
  return Status::Ok();
}

Status SetMarker(Console& console, int marker, std::uint8_t mark) {
  QX_TRY(UseProgressWindow(console));
  console.SetAttribute(kAttrWindow);
  // The mark replaces only the bullet, and the box stays current, so scan output needs its own
  // window selected again.
  QX_TRY(console.GotoXY(MarkerColumn(marker), MarkerRow(marker)));
  QX_TRY(console.WriteChar(mark));
  const char* state = mark == kBusyMark ? "running" : mark == kDoneMark ? "done" : "waiting";
  if (marker == kMarkerDirVideo && mark == kDoneMark) state = "on";
  return console.Event(std::string(MarkerLabel(marker)) + ": " + state);
}

Status OpenScanWindow(Console& console) {
  QX_TRY(console.Window(kScanWindow.left, kScanWindow.top, kScanWindow.right, kScanWindow.bottom));
  console.SetAttribute(kAttrWindow);
  return console.ClearWindow();
}

}  // namespace quorix
