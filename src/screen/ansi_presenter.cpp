#include "screen/ansi_presenter.h"

#include <algorithm>

#include "text/cp437.h"

namespace {

// The terminal's colour numbers for the display's colours 0-7 (blue and red, cyan and brown swap).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendNumber(std::string& out, int value) { out += std::to_string(value); }

}  // namespace

AnsiPresenter::AnsiPresenter(const Console& console, TerminalOutput& output,
                             std::chrono::milliseconds interval, bool colours)
    : console_(console), output_(output), core_(console, interval), colours_(colours) {
  output_.Size(&columns_, &rows_);
}

void AnsiPresenter::FollowNews() {
  const PresenterCore::News news = core_.TakeNews();
  if (news.cleared) {
    ClearTerminal();
  } else {
    // The terminal scrolls with the model once the output reaches the rows below.
    cursorRow_ -= static_cast<int>(news.scrolled);
  }
}

void AnsiPresenter::ClearTerminal() {
  output_.Size(&columns_, &rows_);
  pending_ += "\x1b[0m\x1b[H\x1b[2J";
  attribute_ = -1;
  cursorColumn_ = 1;
  cursorRow_ = 1;
}

void AnsiPresenter::Attend(const TerminalNotices& notices) {
  if (notices.stopRequested) {
    // While the process is stopped the shell has the terminal, so restore its colours and show
    // the cursor.
    pending_ += kTerminalGivenBack;
    output_.Write(pending_);
    pending_.clear();
    attribute_ = -1;
    cursorVisible_ = 1;
    output_.Stop();
  }
  if (notices.stopRequested || notices.continued || core_.FullScreen()) {
    ShowAgain();
  } else {
    // On a resize the terminal wraps or cuts flowing output itself; only the new size is needed.
    output_.Size(&columns_, &rows_);
  }
}

void AnsiPresenter::ShowAgain() {
  cursorVisible_ = -1;
  if (core_.FullScreen()) {
    core_.Forget();
    ClearTerminal();
    return;
  }
  // Output resumes on the terminal cursor's line: a new line if the shell wrote something
  // meanwhile, else the same one. The cursor's row is redrawn from column 1; the rows above it
  // stay where the terminal scrolled them.
  output_.Size(&columns_, &rows_);
  attribute_ = -1;
  cursorColumn_ = 0;
  cursorRow_ = console_.CursorRow();
  core_.BlankFrom(cursorRow_);
}

void AnsiPresenter::SetAttribute(uint8_t attribute) {
  if (attribute_ == attribute || !colours_) return;
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  pending_ += "\x1b[0;";
  AppendNumber(pending_, (foreground >= 8 ? 90 : 30) + kAnsiColour[foreground & 7]);
  pending_ += ';';
  AppendNumber(pending_, 40 + kAnsiColour[background]);
  if (attribute & 0x80) pending_ += ";5";
  pending_ += 'm';
  attribute_ = attribute;
}

void AnsiPresenter::MoveTo(int column, int row) {
  if (core_.FullScreen()) {
    if (column == cursorColumn_ && row == cursorRow_) return;
    pending_ += "\x1b[";
    AppendNumber(pending_, row);
    pending_ += ';';
    AppendNumber(pending_, column);
    pending_ += 'H';
  } else {
    if (row > cursorRow_) {
      // New lines come out blank in the terminal's own colours.
      if (attribute_ != -1) pending_ += "\x1b[0m";
      attribute_ = -1;
      for (int i = cursorRow_; i < row; ++i) pending_ += "\r\n";
      cursorColumn_ = 1;
    } else if (row < cursorRow_) {
      pending_ += "\x1b[";
      AppendNumber(pending_, cursorRow_ - row);
      pending_ += 'A';
    }
    if (column != cursorColumn_) {
      pending_ += "\x1b[";
      AppendNumber(pending_, column);
      pending_ += 'G';
    }
  }
  cursorColumn_ = column;
  cursorRow_ = row;
}

void AnsiPresenter::ShowCursor(bool visible) {
  if (cursorVisible_ == static_cast<int>(visible)) return;
  pending_ += visible ? "\x1b[?25h" : "\x1b[?25l";
  cursorVisible_ = visible;
}

void AnsiPresenter::Draw() {
  FollowNews();
  const TerminalNotices notices = output_.TakeNotices();
  if (notices.Any()) Attend(notices);
  if (!core_.StartFrame() && pending_.empty()) return;
  const bool fullScreen = core_.FullScreen();
  const bool drawingFrame = cursorVisible_ != 0;
  if (drawingFrame) ShowCursor(false);
  const int lastRow = fullScreen ? std::min(rows_, kScreenRows) : kScreenRows;
  const int lastColumn = std::min(columns_, kScreenColumns);
  core_.ForEachChangedCell(lastColumn, lastRow, [&](int column, int row, Cell cell) {
    MoveTo(column, row);
    SetAttribute(cell.attribute);
    pending_ += Cp437Glyph(cell.character);
    // After the last column the terminal waits to wrap: the next position must be set anew.
    cursorColumn_ = column < lastColumn ? column + 1 : 0;
  });
  if (core_.TakeBell()) pending_ += '\a';
  const int column = std::min(console_.CursorColumn(), lastColumn);
  const int row = fullScreen ? std::min(console_.CursorRow(), lastRow) : console_.CursorRow();
  MoveTo(column, row);
  ShowCursor(console_.CursorVisible());
  output_.Write(pending_);
  pending_.clear();
}

void AnsiPresenter::Finish() {
  core_.Touch();
  Draw();
  pending_ += kTerminalGivenBack;
  attribute_ = -1;
  cursorVisible_ = 1;
  output_.Write(pending_);
  pending_.clear();
}
