#include "screen/console.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace quorix {

namespace {

// The characters that move the cursor instead of taking a cell: bell (7),
// backspace (8), line feed (10) and carriage return (13).
constexpr std::uint32_t kControlCharacters = (1U << 7) | (1U << 8) | (1U << 10) | (1U << 13);

bool IsControl(std::uint8_t character) { return character < 14 && ((kControlCharacters >> character) & 1U) != 0; }

// Cells are stored as the 16-bit words they are in memory (the character,
// then the attribute): the compiler stores a word directly, where it builds a
// two-byte struct through the stack, and the scan window takes a few hundred
// cells per user shown.
static_assert(sizeof(Cell) == 2 && offsetof(Cell, character) == 0 && offsetof(Cell, attribute) == 1);
static_assert(std::is_trivially_copyable_v<Cell>);

std::uint16_t CellWord(std::uint8_t character, std::uint8_t attribute) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<std::uint16_t>(character | (attribute << 8));
  } else {
    return static_cast<std::uint16_t>((character << 8) | attribute);
  }
}

void StoreWord(Cell* cell, std::uint16_t word) { std::memcpy(static_cast<void*>(cell), &word, sizeof word); }

void FillCells(Cell* first, Cell* last, std::uint8_t attribute) {
  const std::uint16_t blank = CellWord(' ', attribute);
  for (; first != last; ++first) StoreWord(first, blank);
}

}  // namespace

Console::Console(std::unique_ptr<ConsoleBackend> backend)
    : backend_(std::move(backend)),
      tell_cells_(backend_ && backend_->WantsCells()),
      tell_lines_(backend_ && backend_->WantsLines()) {}

Console::~Console() = default;

Status Console::Changed() {
  if (!tell_cells_) return Status::Ok();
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
    std::copy(cells_[row].begin() + (window_.left - 1), cells_[row].begin() + window_.right,
              cells_[row - 1].begin() + (window_.left - 1));
  }
  auto& bottom = cells_[window_.bottom - 1];
  FillCells(bottom.data() + (window_.left - 1), bottom.data() + window_.right, attribute_);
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

// Writes as PutCharacter does character by character, a run of cell
// characters up to the window's right edge at a time.
void Console::PutText(std::string_view text) {
  const auto width = static_cast<std::size_t>(window_.width());
  std::size_t at = 0;
  while (at < text.size()) {
    const char* source = text.data() + at;
    if (IsControl(static_cast<std::uint8_t>(*source))) {
      PutCharacter(static_cast<std::uint8_t>(*source));
      ++at;
      continue;
    }
    const auto column = static_cast<std::size_t>(cursor_column_);
    const std::size_t limit = std::min(text.size() - at, width - column + 1);
    // Names and labels have no character below 14, which their smallest byte
    // tells in one pass without early exit (the compiler takes 16 bytes at a
    // time); only text that has one is searched for the control character.
    std::uint8_t least = 0xFF;
    for (std::size_t k = 0; k < limit; ++k) least = std::min(least, static_cast<std::uint8_t>(source[k]));
    std::size_t run = limit;
    if (least < 14) {
      run = 1;
      while (run < limit && !IsControl(static_cast<std::uint8_t>(source[run]))) ++run;
    }
    Cell* cell = &cells_[window_.top + cursor_row_ - 2][window_.left + cursor_column_ - 2];
    for (std::size_t k = 0; k < run; ++k) {
      StoreWord(cell + k, CellWord(static_cast<std::uint8_t>(source[k]), attribute_));
    }
    at += run;
    if (column + run <= width) {
      cursor_column_ = static_cast<int>(column + run);
    } else {
      cursor_column_ = 1;
      LineFeed();
    }
  }
}

Status Console::Write(std::string_view text) {
  if (!screen_cleared_ && backend_) QX_TRY(backend_->PlainText(text, false));
  PutText(text);
  if (tell_lines_) pending_line_.append(text);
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
  // The line is handed over in place; the buffer keeps its room for the next one.
  Status told;
  if (screen_cleared_ && tell_lines_) told = backend_->LineWritten(pending_line_);
  pending_line_.clear();
  if (!told.ok()) return told;
  return Changed();
}

Status Console::ClearToEndOfLine() {
  auto& row = cells_[window_.top + cursor_row_ - 2];
  FillCells(row.data() + (window_.left + cursor_column_ - 2), row.data() + window_.right, attribute_);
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
