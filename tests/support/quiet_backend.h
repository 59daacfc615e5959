// A console back end that is told everything (cells and lines) and does
// nothing with it: the console then works as it does for a terminal.
#pragma once

#include <string_view>

#include "screen/console.h"

namespace quorix::testing {

class QuietBackend : public ConsoleBackend {
 public:
  Status CellsChanged(const ScreenCells&, int, int) override { return Status::Ok(); }
  Status LineWritten(std::string_view) override { return Status::Ok(); }
  Status PlainText(std::string_view, bool) override { return Status::Ok(); }
  Status FullScreenStarted() override { return Status::Ok(); }
  Status Event(std::string_view) override { return Status::Ok(); }
  Status CursorVisible(bool) override { return Status::Ok(); }
  Status Finish(const ScreenCells&, int, int) override { return Status::Ok(); }
  Status LeaveScreen() override { return Status::Ok(); }
};

}  // namespace quorix::testing
