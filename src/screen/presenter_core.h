// The state shared by the live presenters: a copy of what the display shows, compared with the
// console's model to find changed cells; the console's counters as of the last frame, to detect
// changes, clears, scrolls and bells since; and the frame timing. Each presenter adds only its
// drawing calls.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>

#include "screen/console.h"

class PresenterCore {
 public:
  // Below the prompt the display's new lines are blank: the model's initial grid is taken as
  // shown. The first ask is answered at once.
  PresenterCore(const Console& console, std::chrono::milliseconds interval);

  // Presenter::FrameDue. Reading the clock costs more than a user's step, so a run of asks reads
  // it once every 32. The first ask after a frame always reads it, so that output after a quiet
  // spell shows at once.
  bool Due(bool readClock) {
    const bool firstSinceFrame = !asked_;
    asked_ = true;
    if (!firstSinceFrame && !readClock && ++asksSinceClock_ < 32) return false;
    asksSinceClock_ = 0;
    return std::chrono::steady_clock::now() - lastFrame_ >= interval_;
  }
  // What the model did since the last frame besides changing cells: whether it was cleared, and
  // if not, how many rows it scrolled while the output flows. A clear switches to the full
  // screen (the grid at the display's top left, its contents unknown); a scroll while flowing
  // moves the display's rows up too, once the output reaches them.
  struct News {
    bool cleared = false;
    uint32_t scrolled = 0;
  };
  News TakeNews();
  // The next frame is drawn even if the model did not change (the final frame).
  void Touch() { dirty_ = true; }
  // Nothing the display shows is known: the next frame draws every cell.
  void Forget();
  // The display's rows from `row` on are blank (new lines below what other programs wrote).
  void BlankFrom(int row);

  bool FullScreen() const { return fullScreen_; }

  // Starts a frame, whatever the time: false when nothing changed since the last one (after
  // TakeNews).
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
  bool asked_ = false;  // since the last frame
  unsigned asksSinceClock_ = 0;
  // The console's counts as of the last frame (Console::Changes and the rest).
  uint64_t shownChanges_ = 0;
  uint32_t shownClears_ = 0;
  uint32_t shownScrolls_ = 0;
  uint32_t shownBells_ = 0;
};
