#include "screen/console.h"

namespace quorix {

Console::Console(std::unique_ptr<ConsoleBackend> backend) : backend_(std::move(backend)) {}

Console::~Console() = default;

Status Console::Changed() {
  if (!backend_) return Status::Ok();
  return backend_->CellsChanged(cells_, window_.left + cursor_column_ - 1,
                                window_.top + cursor_row_ - 1);
}

Status Console::Window(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > kScreenColumns || bottom > kScreenRows || left > right ||
      top > bottom) {
    return Status::Ok();  // an invalid window is ignored, as the console library does
  }
  window_ = WindowRect{left, top, right, bottom};
  cursor_column_ = 1;
  cursor_row_ = 1;
  pending_line_.clear();
  return Changed();
}

Status Console::ClearWindow() {
  for (int row = window_.top; row <= window_.bottom; ++row) {
    for (int column = window_.left; column <= window_.right; ++column) {
      cells_[row - 1][column - 1] = Cell{' ', attribute_};
    }
  }
  cursor_column_ = 1;
  cursor_row_ = 1;
  pending_line_.clear();
  if (!screen_cleared_) {
    screen_cleared_ = true;
    if (backend_) QX_TRY(backend_->FullScreenStarted());
  }
  return Changed();
}

Status Console::GotoXY(int column, int row) {
  if (column < 1 || row < 1 || column > window_.width() || row > window_.height()) {
    return Status::Ok();
  }
  cursor_column_ = column;
  cursor_row_ = row;
  pending_line_.clear();
  return Changed();
}

void Console::ScrollUp() {
  for (int row = window_.top; row < window_.bottom; ++row) {
    for (int column = window_.left; column <= window_.right; ++column) {
      cells_[row - 1][column - 1] = cells_[row][column - 1];
    }
  }
  for (int column = window_.left; column <= window_.right; ++column) {
    cells_[window_.bottom - 1][column - 1] = Cell{' ', attribute_};
  }
}

void Console::LineFeed() {
  if (cursor_row_ < window_.height()) {
    ++cursor_row_;
  } else {
    ScrollUp();
  }
}

void Console::PutCharacter(std::uint8_t character) {
  switch (character) {
    case 7:  // bell: no cell
      return;
    case 8:
      if (cursor_column_ > 1) --cursor_column_;
      return;
    case 10:
      LineFeed();
      return;
    case 13:
      cursor_column_ = 1;
      return;
    default:
      break;
  }
  cells_[window_.top + cursor_row_ - 2][window_.left + cursor_column_ - 2] =
      Cell{character, attribute_};
  if (cursor_column_ < window_.width()) {
    ++cursor_column_;
  } else {
    cursor_column_ = 1;
    LineFeed();
  }
}

Status Console::Write(std::string_view text) {
  if (!screen_cleared_ && backend_) QX_TRY(backend_->PlainText(text, false));
  for (char c : text) PutCharacter(static_cast<std::uint8_t>(c));
  pending_line_.append(text);
  return Changed();
}

Status Console::WriteChar(std::uint8_t character) {
  const char c = static_cast<char>(character);
  return Write(std::string_view(&c, 1));
}

Status Console::WriteLine(std::string_view text) {
  QX_TRY(Write(text));
  if (!screen_cleared_ && backend_) QX_TRY(backend_->PlainText({}, true));
  cursor_column_ = 1;
  LineFeed();
  std::string line = std::move(pending_line_);
  pending_line_.clear();
  if (screen_cleared_ && backend_) QX_TRY(backend_->LineWritten(line));
  return Changed();
}

Status Console::ClearToEndOfLine() {
  const int row = window_.top + cursor_row_ - 1;
  for (int column = window_.left + cursor_column_ - 1; column <= window_.right; ++column) {
    cells_[row - 1][column - 1] = Cell{' ', attribute_};
  }
  return Changed();
}

Result<CursorShape> Console::HideCursor() {
  const CursorShape kept = cursor_shape_;
  cursor_shape_ = CursorShape{0x20, 0};  // bit 5 of the start line: cursor off
  cursor_hidden_ = true;
  if (backend_) QX_TRY(backend_->CursorVisible(false));
  return kept;
}

Status Console::RestoreCursor(CursorShape shape) {
  cursor_shape_ = shape;
  cursor_hidden_ = (shape.start & 0x20) != 0;
  if (backend_) return backend_->CursorVisible(!cursor_hidden_);
  return Status::Ok();
}

Status Console::Event(std::string_view text) {
  if (backend_) return backend_->Event(text);
  return Status::Ok();
}

Status Console::Finish() {
  if (backend_) {
    return backend_->Finish(cells_, window_.left + cursor_column_ - 1, window_.top + cursor_row_ - 1);
  }
  return Status::Ok();
}

Status Console::Abandon() {
  QX_TRY(Finish());
  if (backend_) return backend_->LeaveScreen();
  return Status::Ok();
}

std::string Console::RowText(int row, int first, int last) const {
  std::string text;
  for (int column = first; column <= last; ++column) {
    text.push_back(static_cast<char>(cells_[row - 1][column - 1].character));
  }
  return text;
}

}  // namespace quorix
