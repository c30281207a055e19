/*
 * Models a text screen in memory: a grid of cells, a cursor counted from 1, the current colours,
 * and counters from which a reader can tell what changed. After ActOnBreak, PutChars, clears,
 * moves and cursor shapes do nothing until Initialise lifts the break; colour changes do not test
 * for it.
 */
#include "screen/console.h"

#include <algorithm>

#include "text/numbers.h"

void Console::Reset() {
  for (auto& row : grid_) row.fill(Cell{' ', 7});
  written_.fill(false);
  column_ = 1;
  row_ = 1;
}

// The mask drops the blink bit, so 0x87 under the cursor gives 0x07.
void Console::Initialise(uint8_t attributeUnderCursor) {
  attribute_ = attributeUnderCursor & 0x7F;
  ++changes_;
  breakTaken_ = false;
  if (breakSource_ != nullptr) breakSource_->Clear();
}

void Console::ClearScreen() {
  if (breakTaken_) return;
  for (auto& row : grid_) row.fill(Cell{' ', attribute_});
  written_.fill(false);
  column_ = 1;
  row_ = 1;
  ++clears_;
  ++changes_;
}

void Console::MoveCursor(uint8_t column, uint8_t row) {
  if (breakTaken_) return;
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return;
  column_ = column;
  row_ = row;
  ++changes_;
}

// Colours from 16 up blink: 20 on attribute 0x17 keeps the background and gives 0x94.
void Console::SetForeground(uint8_t colour) {
  uint8_t blink = colour >= 16 ? 0x80 : 0x00;
  attribute_ = static_cast<uint8_t>((attribute_ & 0x70) | blink | (colour & 0x0F));
  ++changes_;
}

void Console::SetBackground(uint8_t colour) {
  attribute_ = static_cast<uint8_t>((attribute_ & 0x8F) | ((colour & 0x07) << 4));
  ++changes_;
}

void Console::LineFeed() {
  if (row_ < kScreenRows) {
    ++row_;
    return;
  }
  // The written flags move up with their rows, or they would describe the wrong lines. The column
  // is left alone.
  std::move(grid_.begin() + 1, grid_.end(), grid_.begin());
  grid_.back().fill(Cell{' ', attribute_});
  std::move(written_.begin() + 1, written_.end(), written_.begin());
  written_.back() = false;
  ++scrolls_;
}

void Console::PutControl(uint8_t character) {
  switch (character) {
    case 7:
      ++bells_;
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
  if (breakTaken_) return;
  for (char character : characters) PutCharWithoutBreakTest(static_cast<uint8_t>(character));
  EndOutput();
}

void Console::NewLine() {
  PutCharWithoutBreakTest(13);
  PutCharWithoutBreakTest(10);
  EndOutput();
}

// A value wider than `width` gets no padding and is written whole.
void Console::PutNumber(int32_t value, int width) {
  char digits[12];
  const int length = DecimalDigits(value, digits);
  for (int pad = width - length; pad > 0; --pad) PutCharWithoutBreakTest(' ');
  PutChars(std::string_view(digits, static_cast<std::size_t>(length)));
}

void Console::SetCursorShape(uint8_t startLine, uint8_t endLine) {
  if (breakTaken_) return;
  cursorStart_ = startLine;
  cursorEnd_ = endLine;
  // Bit 0x20 of the start line hides the cursor, so 0x26 hides it and 5 shows it.
  cursorVisible_ = (startLine & 0x20) == 0;
  ++changes_;
}

// Needs a break source to be set. The flag is raised last, after "^C" and the new line are out.
void Console::ActOnBreak() {
  BreakSource* source = breakSource_;
  source->Clear();
  source->DiscardWaitingInput();
  PutCharWithoutBreakTest('^');
  PutCharWithoutBreakTest('C');
  PutCharWithoutBreakTest(13);
  PutCharWithoutBreakTest(10);
  breakTaken_ = true;
  ++changes_;
}

void HideCursor(Console& console) { console.SetCursorShape(0x26, 7); }

void ShowCursor(Console& console) { console.SetCursorShape(5, 6); }
