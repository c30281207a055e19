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

void Console::PutControl(uint8_t character) {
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
  }
}

void Console::PutChars(std::string_view characters) {
  // The cursor is kept in locals: the cells are bytes, and a store to a byte could otherwise
  // change the cursor for all the compiler knows.
  constexpr uint32_t kControls = (1u << 7) | (1u << 8) | (1u << 10) | (1u << 13);
  int column = column_;
  int row = row_;
  const uint8_t attribute = attribute_;
  for (char c : characters) {
    const auto character = static_cast<uint8_t>(c);
    if (character < 32 && ((kControls >> character) & 1u) != 0) {
      column_ = column;
      row_ = row;
      PutControl(character);
      column = column_;
      row = row_;
      continue;
    }
    Cell& cell = grid_[row - 1][column - 1];
    cell.character = character;
    cell.attribute = attribute;
    written_[row - 1] = true;
    if (column < kScreenColumns) {
      ++column;
    } else {
      column_ = 1;
      row_ = row;
      LineFeed();
      column = 1;
      row = row_;
    }
  }
  column_ = column;
  row_ = row;
  EndOutput();
}

void Console::NewLine() {
  PutCharUnchecked(13);
  PutCharUnchecked(10);
  EndOutput();
}

void Console::PutNumber(int32_t value, int width) {
  char digits[12];
  const int length = DecimalDigits(value, digits);
  for (int pad = width - length; pad > 0; --pad) PutCharUnchecked(' ');
  PutChars(std::string_view(digits, static_cast<std::size_t>(length)));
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
