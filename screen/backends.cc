/*
 * Turns the console's calls into bytes on a stream. The terminal back end compares each new set of
 * cells with a copy of what it drew last and sends just the differences; the log back end writes
 * text lines and ignores cells. Both begin with plain text, and the terminal one draws nothing
 * until FullScreenStarted has been called. The holding back end wraps another and queues its calls
 * in a shared HeldEffects, so it must copy its arguments. Failed writes come back as a Status
 * through every layer.
 */
#include "screen/backends.h"

#include <chrono>
#include <string>

#include "text/cp437.h"
#include "files/held_effects.h"
#include "screen/terminal_guard.h"

namespace quorix {

namespace {

// Success may mean no more than that the bytes reached the stream's buffer; a full disk or closed
// pipe can show up as late as FlushOut. A short write counts as a failure.
Status PutText(std::FILE* out, std::string_view text) {
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
    return MakeDosError(kScreenWriteFailed, "writing to", "the screen");
  }
  return Status::Ok();
}

Status FlushOut(std::FILE* out) {
  if (std::fflush(out) != 0) return MakeDosError(kScreenWriteFailed, "writing to", "the screen");
  return Status::Ok();
}

class FileTerminalOutput : public TerminalOutput {
 public:
  explicit FileTerminalOutput(std::FILE* out) : out_(out) { WatchTerminal(out); }
  ~FileTerminalOutput() override { UnwatchTerminal(); }
  Status Put(std::string_view text) override { return PutText(out_, text); }
  Status Flush() override { return FlushOut(out_); }

 private:
  std::FILE* out_;
};

// The program's own window is a PC text screen: bit 7 blinks.
std::string AttributeSequence(std::uint8_t attribute) {
  return AnsiColourSequence(DecodeAttribute(attribute, AttributeBit7::kBlink));
}

class TerminalBackend : public ConsoleBackend {
 public:
  explicit TerminalBackend(std::unique_ptr<TerminalOutput> out) : out_(std::move(out)) {}
  // The body runs before out_ is destroyed, so the sane sequence still has an output to go to. A
  // destructor can't report a failure, hence the dropped results.
  ~TerminalBackend() override {
    (void)out_->Put(kTerminalSaneSequence);
    (void)out_->Flush();
  }

  Status CellsChanged(const ScreenCells& cells, int column, int row) override {
    // Before the full screen starts, PlainText has already shown the text; a draw here would clear
    // it away.
    if (!drawing_) return Status::Ok();
    // A change skipped here isn't lost: Draw compares all cells with shown_, so the next due call,
    // or Finish, catches up.
    if (!pacing_.Due()) return Status::Ok();
    return Draw(cells, column, row);
  }

  Status LineWritten(std::string_view) override { return Status::Ok(); }
  bool WantsLines() const override { return false; }

  Status PlainText(std::string_view text, bool line_end) override {
    QX_TRY(out_->Put(Cp437ToUtf8(text)));
    if (line_end) QX_TRY(out_->Put("\r\n"));
    return out_->Flush();
  }

  Status Event(std::string_view) override { return Status::Ok(); }

  Status CursorVisible(bool visible) override {
    QX_TRY(out_->Put(visible ? "\x1b[?25h" : "\x1b[?25l"));
    return out_->Flush();
  }

  // Draws without asking pacing_, so changes skipped within the last 40 ms still appear.
  Status Finish(const ScreenCells& cells, int column, int row) override {
    if (!drawing_) return out_->Flush();
    QX_TRY(Draw(cells, column, row));
    return out_->Put(kTerminalSaneSequence);
  }

  Status LeaveScreen() override {
    if (!drawing_) return out_->Flush();
    // Goes to the start of the window's last row and then one line down, so that whatever is
    // printed next doesn't overwrite the window.
    QX_TRY(out_->Put("\x1b[" + std::to_string(kScreenRows) + ";1H\r\n"));
    return out_->Flush();
  }

  Status FullScreenStarted() override {
    drawing_ = true;
    return Status::Ok();
  }

 private:
  // Builds the whole frame as one string, then writes and flushes it once. If just columns 5 to 7
  // of row 3 changed and share an attribute, the frame is a move to 3;5, one colour sequence,
  // three glyphs, then the reset and the cursor move.
  Status Draw(const ScreenCells& cells, int cursor_column, int cursor_row) {
    std::string frame;
    if (!drawn_once_) frame += "\x1b[H\x1b[2J";
    // No 8-bit attribute equals -1, so the first cell sent sets its colour. This starts afresh
    // with each frame because the frame's end resets the attributes.
    int current_attribute = -1;
    for (int row = 0; row < kScreenRows; ++row) {
      int column = 0;
      while (column < kScreenColumns) {
        if (drawn_once_ && cells[row][column] == shown_[row][column]) {
          ++column;
          continue;
        }
        frame += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
        // The run stops at the first unchanged cell or at the row's end, so one cursor move serves
        // it all. On the first draw shown_ means nothing yet and every cell is sent.
        while (column < kScreenColumns && (!drawn_once_ || !(cells[row][column] == shown_[row][column]))) {
          const Cell& cell = cells[row][column];
          if (cell.attribute != current_attribute) {
            frame += AttributeSequence(cell.attribute);
            current_attribute = cell.attribute;
          }
          AppendUtf8(frame, Cp437ToUnicode(cell.character));
          ++column;
        }
      }
    }
    frame += "\x1b[0m\x1b[" + std::to_string(cursor_row) + ";" + std::to_string(cursor_column) + "H";
    shown_ = cells;
    drawn_once_ = true;
    pacing_.Drawn();
    QX_TRY(out_->Put(frame));
    return out_->Flush();
  }

  std::unique_ptr<TerminalOutput> out_;
  bool drawing_ = false;
  bool drawn_once_ = false;
  ScreenCells shown_{};
  DrawPacing pacing_;
};

class PlainLogBackend : public ConsoleBackend {
 public:
  PlainLogBackend(std::FILE* out, LogDetail detail) : out_(out), trace_(detail == LogDetail::kTrace) {}

  // The log shows no cells, and window lines only in the trace.
  Status CellsChanged(const ScreenCells&, int, int) override { return Status::Ok(); }
  bool WantsCells() const override { return false; }
  // Console asks this once, in its constructor, so the answer must not change during the back
  // end's life; trace_ is set only at construction.
  bool WantsLines() const override { return trace_; }

  Status LineWritten(std::string_view text) override {
    if (!trace_) return Status::Ok();
    // Blank lines and a line repeated at once (a name shown twice) add nothing to a log.
    if (text.find_first_not_of(' ') == std::string_view::npos || text == last_line_) {
      return Status::Ok();
    }
    // Skipped lines leave this alone: "A", a blank line and "A" again log one "A". Event clears
    // it, so the same line after an event is logged again.
    last_line_.assign(text);
    // Scan lines can come by the million (one per user): they are put
    // together in one reused buffer, and the stream's own buffering carries
    // them, events and the end flush.
    line_.clear();
    for (const char c : text) AppendUtf8(line_, Cp437ToUnicode(static_cast<std::uint8_t>(c)));
    line_.push_back('\n');
    return PutText(out_, line_);
  }

  Status PlainText(std::string_view text, bool line_end) override {
    QX_TRY(PutText(out_, Cp437ToUtf8(text)));
    if (line_end) QX_TRY(PutText(out_, "\n"));
    return FlushOut(out_);
  }

  Status FullScreenStarted() override { return Status::Ok(); }

  Status Event(std::string_view text) override {
    if (!trace_) return Status::Ok();
    last_line_.clear();
    return PrintLine(Cp437ToUtf8(text));
  }

  Status CursorVisible(bool) override { return Status::Ok(); }
  Status Finish(const ScreenCells&, int, int) override { return FlushOut(out_); }
  Status LeaveScreen() override { return Status::Ok(); }

 private:
  Status PrintLine(const std::string& line, bool flush = true) {
    QX_TRY(PutText(out_, line));
    QX_TRY(PutText(out_, "\n"));
    return flush ? FlushOut(out_) : Status::Ok();
  }

  std::FILE* out_;
  bool trace_;
  std::string last_line_;
  std::string line_;  // the UTF-8 line being logged
};

// Passes every call on to the back end it wraps, at once while nothing is
// held, else held in order behind the bulletins being flushed. Changed cells
// held one after another are kept as the last of them: a back end shows the
// cells as they are when it draws, not each step on the way.
class HeldBackend : public ConsoleBackend {
 public:
  HeldBackend(std::unique_ptr<ConsoleBackend> inner, HeldEffects& held) : inner_(std::move(inner)), held_(held) {}

  Status CellsChanged(const ScreenCells& cells, int cursor_column, int cursor_row) override {
    if (!held_.holding()) return inner_->CellsChanged(cells, cursor_column, cursor_row);
    // An unchanged count means nothing was queued after the snapshot, so overwriting it can't
    // carry newer cells ahead of a later line. For cells, cells, line, cells, the first two share
    // a snapshot and the last gets its own.
    if (held_cells_ != nullptr && held_.held_count() == cells_held_at_) {
      held_cells_->cells = cells;
      held_cells_->column = cursor_column;
      held_cells_->row = cursor_row;
      return held_.DoReadyEffects();
    }
    auto snapshot = std::make_shared<Snapshot>(Snapshot{cells, cursor_column, cursor_row});
    // Set before DoOrHold, which may run the call at once: the call clears held_cells_, and
    // setting it afterwards would leave later changes going into a snapshot already shown.
    held_cells_ = snapshot;
    Status status = held_.DoOrHold(
        [this, snapshot] {
          // A newer snapshot may have taken the place of this one; it must stay open to changes.
          if (held_cells_ == snapshot) held_cells_ = nullptr;
          return inner_->CellsChanged(snapshot->cells, snapshot->column, snapshot->row);
        },
        {}, sizeof(Snapshot));
    cells_held_at_ = held_.held_count();
    return status;
  }
  Status LineWritten(std::string_view text) override {
    // The text is copied because the caller's buffer may not last: Console clears its pending line
    // as soon as LineWritten returns.
    return Pass([this, line = std::string(text)] { return inner_->LineWritten(line); }, text.size());
  }
  Status PlainText(std::string_view text, bool line_end) override {
    return Pass([this, line = std::string(text), line_end] { return inner_->PlainText(line, line_end); },
                text.size());
  }
  Status FullScreenStarted() override {
    return Pass([this] { return inner_->FullScreenStarted(); });
  }
  Status Event(std::string_view text) override {
    return Pass([this, line = std::string(text)] { return inner_->Event(line); }, text.size());
  }
  Status CursorVisible(bool visible) override {
    return Pass([this, visible] { return inner_->CursorVisible(visible); });
  }
  Status Finish(const ScreenCells& cells, int cursor_column, int cursor_row) override {
    if (!held_.holding()) return inner_->Finish(cells, cursor_column, cursor_row);
    // Copied because the console's cells can change before the held call runs.
    auto snapshot = std::make_shared<Snapshot>(Snapshot{cells, cursor_column, cursor_row});
    return Pass([this, snapshot] { return inner_->Finish(snapshot->cells, snapshot->column, snapshot->row); },
                sizeof(Snapshot));
  }
  Status LeaveScreen() override {
    return Pass([this] { return inner_->LeaveScreen(); });
  }
  // Answered directly, never held, since the caller needs the value at once.
  bool WantsCells() const override { return inner_->WantsCells(); }
  bool WantsLines() const override { return inner_->WantsLines(); }

 private:
  struct Snapshot {
    ScreenCells cells;
    int column;
    int row;
  };

  // A held call captures this, so the back end must outlive whatever is still queued. The caller
  // then gets the status of DoOrHold.
  template <typename Call>
  Status Pass(Call call, std::size_t bytes = 0) {
    if (!held_.holding()) return call();
    return held_.DoOrHold(std::move(call), {}, bytes);
  }

  std::unique_ptr<ConsoleBackend> inner_;
  HeldEffects& held_;
  std::shared_ptr<Snapshot> held_cells_;  // the cells held last, while they may still change
  std::uint64_t cells_held_at_ = 0;       // the held count just after they were held
};

}  // namespace

// Takes over the back end but keeps only a reference to held, which must outlive the result.
std::unique_ptr<ConsoleBackend> HoldBehindFlushes(std::unique_ptr<ConsoleBackend> backend, HeldEffects& held) {
  return std::make_unique<HeldBackend>(std::move(backend), held);
}

std::unique_ptr<ConsoleBackend> MakeTerminalBackend(std::unique_ptr<TerminalOutput> out) {
  return std::make_unique<TerminalBackend>(std::move(out));
}

std::unique_ptr<ConsoleBackend> MakeTerminalBackend(std::FILE* out) {
  return MakeTerminalBackend(std::make_unique<FileTerminalOutput>(out));
}

std::unique_ptr<ConsoleBackend> MakePlainLogBackend(std::FILE* out, LogDetail detail) {
  return std::make_unique<PlainLogBackend>(out, detail);
}

}  // namespace quorix
