#include "screen/console.h"

#include <algorithm>
#include <cstring>

#include "text/numbers.h"

void Console::Reset() {
  for (auto& row : grid_) row.fill(Cell{' ', 7});
  written_.fill(false);
  column_ = 1;
  row_ = 1;
}

void Console::Initialise(uint8_t attributeUnderCursor) {
  attribute_ = attributeUnderCursor & 0x7F;
  breakTaken_ = false;
  if (breakSource_ != nullptr) breakSource_->Clear();
}

void Console::ClearScreen() {
  if (breakTaken_) return;
  pending_.active = false;  // every cell it would have written is blank now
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
  if (breakTaken_) return;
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
  SettleLine();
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

namespace {

// True when none of the eight bytes at `bytes` is below 14 (the only bytes that can be controls).
bool WordFromFourteenUp(const uint8_t* bytes) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  // A high bit marks a byte below 14 (a byte of 128 or more never is, and never marks).
  return ((word - 14 * kOnes) & ~word & kHighs) == 0;
}

// How many of the `count` bytes from `bytes` on come before the first one below 14, looking at
// eight at a time.
std::size_t BytesFromFourteenUp(const uint8_t* bytes, std::size_t count) {
  std::size_t k = 0;
  while (k + 8 <= count && WordFromFourteenUp(bytes + k)) k += 8;
  while (k < count && bytes[k] >= 14) ++k;
  return k;
}

// True when none of the `count` bytes from `bytes` on is below 14; eight at a time, the last
// eight overlapping the ones before where needed.
inline bool AllFromFourteenUp(const uint8_t* bytes, std::size_t count) {
  if (count < 8) {
    if (count >= 4) {
      // Four at a time, the two words overlapping.
      constexpr uint32_t kOnes = 0x01010101u;
      constexpr uint32_t kHighs = 0x80808080u;
      uint32_t first;
      uint32_t last;
      std::memcpy(&first, bytes, sizeof first);
      std::memcpy(&last, bytes + count - 4, sizeof last);
      return (((first - 14 * kOnes) & ~first) | ((last - 14 * kOnes) & ~last)) & kHighs ? false
                                                                                        : true;
    }
    for (std::size_t k = 0; k < count; ++k) {
      if (bytes[k] < 14) return false;
    }
    return true;
  }
  for (std::size_t k = 0; k + 8 <= count; k += 8) {
    if (!WordFromFourteenUp(bytes + k)) return false;
  }
  return WordFromFourteenUp(bytes + count - 8);
}

// Copies `count` bytes (at most 80) with a few fixed-size moves, which the compiler makes single
// instructions: blocks of 16, the last one overlapping the block before where needed.
inline void CopySmall(uint8_t* to, const uint8_t* from, std::size_t count) {
  if (count >= 16) {
    std::size_t k = 0;
    for (; k + 16 <= count; k += 16) std::memcpy(to + k, from + k, 16);
    if (k < count) std::memcpy(to + count - 16, from + count - 16, 16);
  } else if (count >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + count - 8, from + count - 8, 8);
  } else if (count >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + count - 4, from + count - 4, 4);
  } else {
    for (std::size_t k = 0; k < count; ++k) to[k] = from[k];
  }
}

// The two bytes of a cell as one 16-bit value, in the cell's own byte order.
uint16_t CellBits(uint8_t character, uint8_t attribute) {
  const Cell cell{character, attribute};
  uint16_t bits;
  std::memcpy(&bits, &cell, sizeof bits);
  return bits;
}

}  // namespace

void Console::PutPlainRun(const uint8_t* characters, std::size_t count) {
  static_assert(sizeof(Cell) == 2, "a cell is a character byte and an attribute byte");
  if (count == 0) return;
  SettleLine();
  // Which of the 16 bits hold the character, so that a cell is made with one shift and one or.
  const int characterShift = CellBits(0xFF, 0) == 0xFF ? 0 : 8;
  auto* cell = reinterpret_cast<unsigned char*>(&grid_[row_ - 1][column_ - 1]);
  const uint16_t attributeBits = CellBits(0, attribute_);
  for (std::size_t k = 0; k < count; ++k) {
    const auto bits = static_cast<uint16_t>(
        attributeBits | (static_cast<uint16_t>(characters[k]) << characterShift));
    std::memcpy(cell + 2 * k, &bits, sizeof bits);
  }
  written_[row_ - 1] = true;
}

void Console::PutChars(std::string_view characters) {
  if (breakTaken_) return;
  const auto* next = reinterpret_cast<const uint8_t*>(characters.data());
  const std::size_t count = characters.size();
  // What nearly every text is: no byte that could be a control, and room left on the row after it.
  if (count < static_cast<std::size_t>(kScreenColumns - column_ + 1) &&
      AllFromFourteenUp(next, count)) {
    PutPlainRun(next, count);
    column_ += static_cast<int>(count);
    EndOutput();
    return;
  }
  PutCharsAcrossRows(next, next + count);
  EndOutput();
}

void Console::PutCharsAcrossRows(const uint8_t* next, const uint8_t* end) {
  constexpr uint32_t kControls = (1u << 7) | (1u << 8) | (1u << 10) | (1u << 13);
  while (next != end) {
    // The plain characters that still fit on the cursor's row go in as one run.
    const std::size_t room = static_cast<std::size_t>(kScreenColumns - column_ + 1);
    const std::size_t most = std::min(room, static_cast<std::size_t>(end - next));
    std::size_t run = 0;
    for (;;) {
      run += BytesFromFourteenUp(next + run, most - run);
      if (run == most || ((kControls >> next[run]) & 1u) != 0) break;
      ++run;
    }
    if (run == 0) {
      PutControl(*next++);
      continue;
    }
    PutPlainRun(next, run);
    next += run;
    if (run == room) {
      column_ = 1;
      LineFeed();
    } else {
      column_ += static_cast<int>(run);
    }
  }
}

void Console::NewLine() {
  PutCharWithoutBreakTest(13);
  PutCharWithoutBreakTest(10);
  EndOutput();
}

void Console::PutNumber(int32_t value, int width) {
  char digits[12];
  const int length = DecimalDigits(value, digits);
  for (int pad = width - length; pad > 0; --pad) PutCharWithoutBreakTest(' ');
  PutChars(std::string_view(digits, static_cast<std::size_t>(length)));
}

void Console::PutLine(uint8_t column, uint8_t row, const ColouredText& first,
                      const ColouredText& second) {
  if (breakTaken_) return;
  const std::size_t firstSize = first.characters.size();
  const std::size_t secondSize = second.characters.size();
  const std::size_t firstLength = std::max(firstSize, first.width);
  const std::size_t length = firstLength + std::max(secondSize, second.width);
  // Kept aside only when it lies on the screen and ends before the row's last column (so the
  // cursor stays on the row), and holds no control character.
  if (column < 1 || row < 1 || row > kScreenRows ||
      column - 1 + length >= static_cast<std::size_t>(kScreenColumns)) {
    PutLineAsItComes(column, row, first, second);
    return;
  }
  uint8_t* line = pending_.characters[1 - pending_.current];
  std::memset(line, ' ', kScreenColumns);
  CopySmall(line, reinterpret_cast<const uint8_t*>(first.characters.data()), firstSize);
  CopySmall(line + firstLength, reinterpret_cast<const uint8_t*>(second.characters.data()),
            secondSize);
  if (!AllFromFourteenUp(line, length)) {
    PutLineAsItComes(column, row, first, second);
    return;
  }
  // A line kept aside earlier that this one does not cover goes into the grid first.
  if (pending_.active &&
      (pending_.row != row || pending_.column != column || pending_.length > length)) {
    WritePendingLine();
  }
  pending_.active = true;
  pending_.current = 1 - pending_.current;
  pending_.column = column;
  pending_.row = row;
  pending_.length = length;
  pending_.firstLength = firstLength;
  SetColours(first);
  pending_.firstAttribute = attribute_;
  SetColours(second);
  pending_.secondAttribute = attribute_;
  column_ = column + static_cast<int>(length);
  row_ = row;
  if (length > 0) written_[row - 1] = true;
  EndOutput();
}

void Console::PutLineAsItComes(uint8_t column, uint8_t row, const ColouredText& first,
                               const ColouredText& second) {
  MoveCursor(column, row);
  for (const ColouredText* part : {&first, &second}) {
    SetColours(*part);
    PutChars(part->characters);
    for (std::size_t k = part->characters.size(); k < part->width; ++k) PutChars(" ");
  }
}

void Console::WritePendingLine() const {
  pending_.active = false;
  Cell* cells = &grid_[pending_.row - 1][pending_.column - 1];
  const uint8_t* characters = pending_.characters[pending_.current];
  for (std::size_t k = 0; k < pending_.length; ++k) {
    cells[k] = Cell{characters[k],
                    k < pending_.firstLength ? pending_.firstAttribute : pending_.secondAttribute};
  }
}

void Console::SetCursorShape(uint8_t startLine, uint8_t endLine) {
  if (breakTaken_) return;
  cursorStart_ = startLine;
  cursorEnd_ = endLine;
  cursorVisible_ = (startLine & 0x20) == 0;
  if (observer_ != nullptr) observer_->Changed();
}

void Console::ActOnBreak() {
  BreakSource* source = breakSource_;
  source->Clear();
  source->DiscardWaitingInput();
  PutCharWithoutBreakTest('^');
  PutCharWithoutBreakTest('C');
  PutCharWithoutBreakTest(13);
  PutCharWithoutBreakTest(10);
  breakTaken_ = true;
  if (observer_ != nullptr) observer_->Changed();
}

void HideCursor(Console& console) { console.SetCursorShape(0x26, 7); }

void ShowCursor(Console& console) { console.SetCursorShape(5, 6); }
