#include "screen/ansi_presenter.h"

#include <algorithm>

#include "text/cp437.h"

namespace {

// The terminal's colour numbers for the display's colours 0-7 (blue and red, cyan and brown swap).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendNumber(std::string& out, int value) { out += std::to_string(value); }

}  // namespace

AnsiPresenter::AnsiPresenter(const Console& console, TerminalOutput& output,
                             std::chrono::milliseconds interval)
    : console_(console), output_(output), interval_(interval) {
  // Below the prompt the terminal's new lines are blank: the model's initial grid.
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      shown_[row][column] = Key(console.Grid()[row][column]);
    }
  }
  lastDraw_ = std::chrono::steady_clock::now() - interval_;
  output_.Size(&columns_, &rows_);
}

void AnsiPresenter::Changed() {
  // Reading the clock costs more than most changes, so within a burst it is read once every few
  // dozen changes; but the first change after a frame always reads it, so output that follows a
  // quiet spell is shown at once instead of waiting for more.
  const bool firstSinceFrame = !dirty_;
  dirty_ = true;
  if (!firstSinceFrame && ++changesSinceClock_ < 32) return;
  changesSinceClock_ = 0;
  auto now = std::chrono::steady_clock::now();
  if (now - lastDraw_ >= interval_) Draw();
}

void AnsiPresenter::Cleared() {
  fullScreen_ = true;
  output_.Size(&columns_, &rows_);
  pending_ += "\x1b[0m\x1b[H\x1b[2J";
  attribute_ = -1;
  cursorColumn_ = 1;
  cursorRow_ = 1;
  for (auto& row : shown_) row.fill(kUnknown);
  dirty_ = true;
}

void AnsiPresenter::Scrolled() {
  // On the full screen the terminal did not scroll: the difference redraws the rows. While the
  // output flows, the terminal scrolls with it when it reaches those rows, so what it shows moves
  // up with the model.
  if (fullScreen_) return;
  std::move(shown_.begin() + 1, shown_.end(), shown_.begin());
  shown_.back().fill(Key(Cell{}));
  --cursorRow_;
}

void AnsiPresenter::Bell() {
  bell_ = true;
  dirty_ = true;
}

void AnsiPresenter::SetAttribute(uint8_t attribute) {
  if (attribute_ == attribute) return;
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
  if (fullScreen_) {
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
  lastDraw_ = std::chrono::steady_clock::now();
  changesSinceClock_ = 0;
  if (!dirty_ && pending_.empty()) return;
  dirty_ = false;
  const bool drawingFrame = cursorVisible_ != 0;
  if (drawingFrame) ShowCursor(false);
  const int lastRow = fullScreen_ ? std::min(rows_, kScreenRows) : kScreenRows;
  const int lastColumn = std::min(columns_, kScreenColumns);
  for (int row = 1; row <= lastRow; ++row) {
    const ScreenRow& cells = console_.Grid()[row - 1];
    auto& shown = shown_[row - 1];
    for (int column = 1; column <= lastColumn; ++column) {
      const Cell cell = cells[column - 1];
      const uint32_t key = Key(cell);
      if (shown[column - 1] == key) continue;
      MoveTo(column, row);
      SetAttribute(cell.attribute);
      pending_ += Cp437Glyph(cell.character);
      shown[column - 1] = key;
      // After the last column the terminal waits to wrap: the next position must be set anew.
      cursorColumn_ = column < lastColumn ? column + 1 : 0;
    }
  }
  if (bell_) pending_ += '\a';
  bell_ = false;
  const int column = std::min(console_.CursorColumn(), lastColumn);
  const int row = fullScreen_ ? std::min(console_.CursorRow(), lastRow) : console_.CursorRow();
  MoveTo(column, row);
  ShowCursor(console_.CursorVisible());
  output_.Write(pending_);
  pending_.clear();
}

void AnsiPresenter::Finish() {
  dirty_ = true;
  Draw();
  pending_ += "\x1b[0m\x1b[?25h";
  attribute_ = -1;
  cursorVisible_ = 1;
  output_.Write(pending_);
  pending_.clear();
}
