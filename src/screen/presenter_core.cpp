/*
 * Works out what a frame must draw by comparing the console's counters and cells with a remembered
 * copy of the display. TakeNews first brings that copy in line with clears and scrolls, then
 * StartFrame tells whether anything changed. Forget and BlankFrom rewrite the copy and mark the
 * next frame as needed.
 */
#include "screen/presenter_core.h"

#include <algorithm>

PresenterCore::PresenterCore(const Console& console, std::chrono::milliseconds interval)
    : console_(console), interval_(interval) {
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      shown_[row][column] = Key(console.Grid()[row][column]);
    }
  }
  lastFrame_ = std::chrono::steady_clock::now() - interval_;
  shownChanges_ = console.Changes();
  shownClears_ = console.Clears();
  shownScrolls_ = console.Scrolls();
  shownBells_ = console.Bells();
}

PresenterCore::News PresenterCore::TakeNews() {
  News news;
  if (console_.Bells() != shownBells_) bell_ = true;
  if (console_.Clears() != shownClears_) {
    // Whatever scrolled before the clear is gone with it, and the full screen does not scroll.
    fullScreen_ = true;
    Forget();
    news.cleared = true;
  } else if (!fullScreen_) {
    news.scrolled = console_.Scrolls() - shownScrolls_;
    // The copy has 25 rows: 3 scrolls move rows 4 to 25 up and blank rows 23 to 25, while 30
    // scrolls blank them all.
    const std::size_t rows = std::min<std::size_t>(news.scrolled, kScreenRows);
    std::move(shown_.begin() + static_cast<std::ptrdiff_t>(rows), shown_.end(), shown_.begin());
    for (std::size_t k = kScreenRows - rows; k < kScreenRows; ++k) shown_[k].fill(Key(Cell{}));
  }
  shownBells_ = console_.Bells();
  shownClears_ = console_.Clears();
  shownScrolls_ = console_.Scrolls();
  return news;
}

void PresenterCore::Forget() {
  for (auto& row : shown_) row.fill(kUnknown);
  dirty_ = true;
}

void PresenterCore::BlankFrom(int row) {
  for (int k = row; k <= kScreenRows; ++k) shown_[k - 1].fill(Key(Cell{}));
  dirty_ = true;
}

bool PresenterCore::StartFrame() {
  lastFrame_ = std::chrono::steady_clock::now();
  asked_ = false;
  asksSinceClock_ = 0;
  // Worked out before the marks are reset. A bell stays owed until TakeBell, so it can make a
  // later frame count as changed too.
  const bool changed = dirty_ || bell_ || console_.Changes() != shownChanges_;
  shownChanges_ = console_.Changes();
  dirty_ = false;
  return changed;
}
