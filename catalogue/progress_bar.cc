/*
 * Draws a labelled bar, then overwrites its cells one by one; both steps derive columns from the
 * label's length, so they need the same label and row.
 */
#include "catalogue/progress_bar.h"

#include "screen/progress_window.h"

namespace quorix {

Status DrawProgressLabel(Console& console, int row, int cells, std::string_view label) {
  console.SetAttribute(kAttrWindow);
  QX_TRY(console.GotoXY(10, row));
  QX_TRY(console.Write(std::string(label) + ": "));
  console.SetAttribute(kAttrOff);
  QX_TRY(console.Write(std::string(static_cast<std::size_t>(cells > 0 ? cells : 0),
                                   static_cast<char>(kBarCell))));
  console.SetAttribute(kAttrWindow);
  return Status::Ok();
}

Status MarkProgress(Console& console, std::string_view label, int value, int row) {
  if (value <= 0) return Status::Ok();
  // For "Writing" (7 characters) value 1 gives column 19, the first cell after ": ".
  QX_TRY(console.GotoXY(static_cast<int>(label.size()) + 11 + value, row));
  return console.WriteChar(kBarCell);
}

Status ProgressMarks::Mark(int value) {
  if (value == last_) return Status::Ok();
  // Stored before the write, so a failed mark is not repeated for the same value.
  last_ = value;
  return MarkProgress(console_, label_, value, row_);
}

}  // namespace quorix
