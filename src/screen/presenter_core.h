// What every live presenter keeps, whatever its display: a copy of what the display shows, set
// against the console's model to find the cells that changed; whether a frame and a bell are
// owed; and when the next frame is due while the model keeps changing. The presenters add only
// their drawing calls.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>

#include "screen/console.h"

class PresenterCore {
 public:
  // Below the prompt the display's new lines are blank: the model's initial grid is taken as
  // shown. The first change is due at once.
  PresenterCore(const Console& console, std::chrono::milliseconds interval);

  // Hears the end of an output operation: true when a frame is due now. Reading the clock costs
  // more than most changes, so within a burst it is read once every 32 changes; but the first
  // change after a frame always reads it, so output that follows a quiet spell is shown at once
  // instead of waiting for more.
  bool Changed() {
    const bool firstSinceFrame = !dirty_;
    dirty_ = true;
    if (!firstSinceFrame && ++changesSinceClock_ < 32) return false;
    changesSinceClock_ = 0;
    return std::chrono::steady_clock::now() - lastFrame_ >= interval_;
  }
  // The screen was cleared: from here on the grid stands at the top left of the display.
  void Cleared() {
    fullScreen_ = true;
    Forget();
  }
  // The model moved up one row. While the output flows, the display scrolls with it when it
  // reaches those rows, so what it shows moves up with the model: true. On the full screen the
  // display did not scroll, and the difference redraws the rows: false.
  bool Scrolled();
  void Bell() {
    bell_ = true;
    dirty_ = true;
  }
  // A frame is owed whether or not the model changed (the last one).
  void Touch() { dirty_ = true; }
  // Nothing the display shows is known: the next frame draws every cell.
  void Forget();
  // The display's rows from `row` on are blank (new lines below what other programs wrote).
  void BlankFrom(int row);

  bool FullScreen() const { return fullScreen_; }

  // Starts a frame, whatever the time: false when nothing changed since the last one.
  bool StartFrame();
  // Whether a bell is owed; it is taken by asking.
  bool TakeBell() {
    const bool bell = bell_;
    bell_ = false;
    return bell;
  }

  // Calls draw(column, row, cell) for each cell in columns 1..lastColumn of rows 1..lastRow that
  // differs from what the display shows, row by row; the cell is counted as shown.
  template <typename DrawCell>
  void ForEachChangedCell(int lastColumn, int lastRow, DrawCell draw) {
    for (int row = 1; row <= lastRow; ++row) {
      const ScreenRow& cells = console_.Grid()[row - 1];
      ShownRow& shown = shown_[row - 1];
      for (int column = 1; column <= lastColumn; ++column) {
        const Cell cell = cells[column - 1];
        const uint32_t key = Key(cell);
        if (shown[column - 1] == key) continue;
        draw(column, row, cell);
        shown[column - 1] = key;
      }
    }
  }

  // Calls draw(row, first, last) for each of rows 1..lastRow that has a changed cell in columns
  // 1..lastColumn: the span from its first changed cell to its last (cells between may be
  // unchanged). The span is counted as shown.
  template <typename DrawSpan>
  void ForEachChangedSpan(int lastColumn, int lastRow, DrawSpan draw) {
    for (int row = 1; row <= lastRow; ++row) {
      const ScreenRow& cells = console_.Grid()[row - 1];
      ShownRow& shown = shown_[row - 1];
      int first = 0;
      int last = 0;
      for (int column = 1; column <= lastColumn; ++column) {
        if (shown[column - 1] == Key(cells[column - 1])) continue;
        if (first == 0) first = column;
        last = column;
      }
      if (first == 0) continue;
      draw(row, first, last);
      for (int column = first; column <= last; ++column) shown[column - 1] = Key(cells[column - 1]);
    }
  }

 private:
  using ShownRow = std::array<uint32_t, kScreenColumns>;
  // A value no cell has: a cell of the display whose content is not known.
  static constexpr uint32_t kUnknown = 0xFFFFFFFFu;
  static uint32_t Key(Cell cell) { return cell.character | (uint32_t{cell.attribute} << 8); }

  const Console& console_;
  std::chrono::milliseconds interval_;
  std::chrono::steady_clock::time_point lastFrame_;
  std::array<ShownRow, kScreenRows> shown_;
  bool fullScreen_ = false;  // after the first clear
  bool dirty_ = false;
  bool bell_ = false;
  unsigned changesSinceClock_ = 0;
};
