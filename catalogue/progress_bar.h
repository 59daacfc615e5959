// The progress bars of the catalogue run, in the scan window: a label, ": "
// and a bar of B1h cells; a marked cell is written again in 70h, darker.
#pragma once

#include <string>
#include <string_view>

#include "text/status.h"
#include "screen/console.h"

namespace quorix {

inline constexpr std::uint8_t kBarCell = 0xB1;

// Label in 70h at column 10 of the row, then `cells` bar cells in 7Fh; the
// attribute is left at 70h. The first cell is at column Length(label) + 12.
Status DrawProgressLabel(Console& console, int row, int cells, std::string_view label);

// Writes one cell at column Length(label) + 11 + value in the current
// attribute; a value of 0 or less marks nothing.
Status MarkProgress(Console& console, std::string_view label, int value, int row);

// Marks a bar through MarkProgress, leaving out a mark of the value marked
// just before: it would write the same cell in the same attribute again.
class ProgressMarks {
 public:
  ProgressMarks(Console& console, std::string_view label, int row)
      : console_(console), label_(label), row_(row) {}

  Status Mark(int value);

 private:
  Console& console_;
  std::string label_;
  int row_;
  int last_ = 0;
};

}  // namespace quorix
