/*
 * Maintains the keys the header's span and cell loops compare with the model, adjusting them when
 * the display scrolls, blanks or becomes unknown.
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
}

bool PresenterCore::Scrolled() {
  if (fullScreen_) return false;
  std::move(shown_.begin() + 1, shown_.end(), shown_.begin());
  shown_.back().fill(Key(Cell{}));
  return true;
}

void PresenterCore::Forget() {
  for (auto& row : shown_) row.fill(kUnknown);
  dirty_ = true;
}

void PresenterCore::BlankFrom(int row) {
  // Rows count from 1: with 25 rows, BlankFrom(24) fills indexes 23 and 24.
  for (int k = row; k <= kScreenRows; ++k) shown_[k - 1].fill(Key(Cell{}));
  dirty_ = true;
}

bool PresenterCore::StartFrame() {
  // Restarted even when nothing is owed, so the next change is timed from this call.
  lastFrame_ = std::chrono::steady_clock::now();
  changesSinceClock_ = 0;
  if (!dirty_) return false;
  dirty_ = false;
  return true;
}
