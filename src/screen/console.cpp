#include "screen/console.h"

#include <algorithm>

#include "text/numbers.h"

void Console::Reset() {
  for (auto& row : grid_) row.fill(Cell{' ', 7});
  written_.fill(false);
  column_ = 1;
  row_ = 1;
}

void Console::Initialise(uint8_t attributeUnderCursor) {
  attribute_ = attributeUnderCursor & 0x7F;
  if (breakSource_ != nullptr) breakSource_->Clear();
}

void Console::ClearScreen() {
  for (auto& row : grid_) row.fill(Cell{' ', attribute_});
  written_.fill(false);
  column_ = 1;
  row_ = 1;
  if (observer_ != nullptr) {
    observer_->Cleared();
    observer_->Changed();
  }
}

void Console::MoveCursor(uint8_t column, uint8_t row) {
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return;
  column_ = column;
  row_ = row;
  if (observer_ != nullptr) observer_->Changed();
}

void Console::SetForeground(uint8_t colour) {
  uint8_t blink = colour >= 16 ? 0x80 : 0x00;
  attribute_ = static_cast<uint8_t>((attribute_ & 0x70) | blink | (colour & 0x0F));
}

void Console::SetBackground(uint8_t colour) {
  attribute_ = static_cast<uint8_t>((attribute_ & 0x8F) | ((colour & 0x07) << 4));
}

void Console::LineFeed() {
  if (row_ < kScreenRows) {
    ++row_;
    return;
  }
  std::move(grid_.begin() + 1, grid_.end(), grid_.begin());
  grid_.back().fill(Cell{' ', attribute_});
  std::move(written_.begin() + 1, written_.end(), written_.begin());
  written_.back() = false;
  if (observer_ != nullptr) observer_->Scrolled();
}

void Console::PutCharUnchecked(uint8_t character) {
  switch (character) {
    case 7:
      if (observer_ != nullptr) observer_->Bell();
      return;
    case 8:
      if (column_ > 1) --column_;
      return;
    case 13:
      column_ = 1;
      return;
    case 10:
      LineFeed();
      return;
    default:
      grid_[row_ - 1][column_ - 1] = Cell{character, attribute_};
      written_[row_ - 1] = true;
      if (column_ < kScreenColumns) {
        ++column_;
      } else {
        column_ = 1;
        LineFeed();
      }
  }
}

void Console::PutChar(uint8_t character) {
  PutCharUnchecked(character);
  EndOutput();
}

void Console::PutText(const ShortText& text) {
  for (std::size_t i = 1; i <= text.Length(); ++i) PutCharUnchecked(text.At(i));
  EndOutput();
}

void Console::NewLine() {
  PutCharUnchecked(13);
  PutCharUnchecked(10);
  EndOutput();
}

void Console::PutNumber(int32_t value, int width) {
  ShortText digits = IntText(value);
  for (int pad = width - static_cast<int>(digits.Length()); pad > 0; --pad) PutCharUnchecked(' ');
  for (std::size_t i = 1; i <= digits.Length(); ++i) PutCharUnchecked(digits.At(i));
  EndOutput();
}

void Console::SetCursorShape(uint8_t startLine, uint8_t endLine) {
  cursorStart_ = startLine;
  cursorEnd_ = endLine;
  cursorVisible_ = (startLine & 0x20) == 0;
  if (observer_ != nullptr) observer_->Changed();
}

void Console::ActOnBreak() {
  BreakSource* source = breakSource_;
  source->Clear();
  source->DiscardWaitingInput();
  PutCharUnchecked('^');
  PutCharUnchecked('C');
  PutCharUnchecked(13);
  PutCharUnchecked(10);
  if (observer_ != nullptr) observer_->Changed();
  source->EndRun(255);
}
