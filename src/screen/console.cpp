/*
 * Applies output operations to a grid of cells, a cursor and an attribute, then tells the observer
 * and tests for a break. A line passed to Hold may still be owed to the grid, so the other
 * operations settle it before they change any state. Once a break is taken, writes and cursor
 * moves return early and the grid stays as it was.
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

void Console::Initialise(uint8_t attributeUnderCursor) {
  Settle();
  attribute_ = attributeUnderCursor & 0x7F;
  breakTaken_ = false;
  if (breakSource_ != nullptr) breakSource_->Clear();
}

void Console::ClearScreen() {
  if (breakTaken_) return;
  Settle();
  for (auto& row : grid_) row.fill(Cell{' ', attribute_});
  written_.fill(false);
  column_ = 1;
  row_ = 1;
  if (observer_ != nullptr) observer_->Cleared();
  Notify();
}

void Console::MoveCursor(uint8_t column, uint8_t row) {
  if (breakTaken_) return;
  Settle();
  // A position outside the grid leaves the cursor where it was, so column_ and row_ remain valid
  // for indexing the cells.
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return;
  column_ = column;
  row_ = row;
  Notify();
}

void Console::SetForeground(uint8_t colour) {
  Settle();
  // Colours from 16 up blink: 20 over background 1 gives 0x10 | 0x80 | 0x04 = 0x94.
  uint8_t blink = colour >= 16 ? 0x80 : 0x00;
  attribute_ = static_cast<uint8_t>((attribute_ & 0x70) | blink | (colour & 0x0F));
}

void Console::SetBackground(uint8_t colour) {
  Settle();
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
  if (breakTaken_) return;
  for (char character : characters) PutCharWithoutBreakTest(static_cast<uint8_t>(character));
  EndOutput();
}

void Console::NewLine() {
  PutCharWithoutBreakTest(13);
  PutCharWithoutBreakTest(10);
  EndOutput();
}

void Console::PutNumber(int32_t value, int width) {
  char digits[12];
  const int length = DecimalDigits(value, digits);
  // The width is a minimum: 7 at width 3 gets two spaces, 1234 at width 3 gets none and is written
  // whole.
  for (int pad = width - length; pad > 0; --pad) PutCharWithoutBreakTest(' ');
  PutChars(std::string_view(digits, static_cast<std::size_t>(length)));
}

void Console::Hold(HeldOutput& output, bool covers) {
  if (breakTaken_) return;
  if (covers && holder_ == &output) {
    held_ = true;
    if (observerLooksMeanwhile_ && observer_->WouldLook()) {
      // Cleared before the write, because the output's own operations call Settle, which would
      // otherwise write the same output again from inside itself.
      held_ = false;
      WriteQuietly(output);
      holder_ = &output;  // its own operations let go of it
      observer_->Look();
    }
    // If a break is pending, writing "^C" settles the held line first, so the line comes before
    // it.
    ActOnPendingBreak();
    return;
  }
  Settle();
  WriteQuietly(output);
  // Only output that covers its last one can be held back over the output written now.
  if (covers) holder_ = &output;
  EndOutput();
}

void Console::LetGo(HeldOutput& output) {
  if (holder_ == &output) LeaveHeld();
}

void Console::LeaveHeld() {
  HeldOutput* output = holder_;
  holder_ = nullptr;
  if (!held_) return;
  held_ = false;
  WriteQuietly(*output);
}

void Console::WriteQuietly(HeldOutput& output) {
  // Silences Changed and the break test until the whole output is in; Cleared, Scrolled and Bell
  // still reach the observer.
  writingHeld_ = true;
  output.WriteHeld(*this);
  writingHeld_ = false;
}

void Console::SetCursorShape(uint8_t startLine, uint8_t endLine) {
  if (breakTaken_) return;
  Settle();
  cursorStart_ = startLine;
  cursorEnd_ = endLine;
  cursorVisible_ = (startLine & 0x20) == 0;
  Notify();
}

void Console::ActOnBreak() {
  BreakSource* source = breakSource_;
  source->Clear();
  source->DiscardWaitingInput();
  PutCharWithoutBreakTest('^');
  PutCharWithoutBreakTest('C');
  PutCharWithoutBreakTest(13);
  PutCharWithoutBreakTest(10);
  // Set only after "^C" and the line break, since PutCharWithoutBreakTest drops every character
  // once this is true.
  breakTaken_ = true;
  Notify();
}

void HideCursor(Console& console) { console.SetCursorShape(0x26, 7); }

void ShowCursor(Console& console) { console.SetCursorShape(5, 6); }
