// The text console: an 80 x 25 grid of code-page-437 cells with a current attribute, a cursor and
// a cursor shape. Each operation only changes this model; nothing is drawn from inside the
// console. A presenter draws the model when the program calls Present, reading the cells and the
// counts below. A pending break request is taken at the end of an output operation: "^C" is
// written and the console ignores all later output, and the program ends its run when it next
// checks BreakTaken().
#pragma once

#include <array>
#include <csignal>
#include <cstdint>
#include <string_view>

#include "screen/presenter.h"
#include "text/short_text.h"

struct Cell {
  uint8_t character = ' ';
  uint8_t attribute = 7;
  friend bool operator==(Cell a, Cell b) {
    return a.character == b.character && a.attribute == b.attribute;
  }
  friend bool operator!=(Cell a, Cell b) { return !(a == b); }
};

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;

using ScreenRow = std::array<Cell, kScreenColumns>;
using ScreenGrid = std::array<ScreenRow, kScreenRows>;

// The source of break requests (Ctrl-Break, or a signal that stands for it).
class BreakSource {
 public:
  virtual ~BreakSource() = default;
  // The flag a break request sets, from a signal handler or the like; tested after every output
  // operation, so reading it must cost no more than a load.
  virtual const volatile std::sig_atomic_t& Flag() const = 0;
  virtual void Clear() = 0;
  // Asks for the keys typed so far to be thrown away. The flush may happen later, by the end of
  // the run at the latest, because flushing a terminal can stop a background process.
  virtual void DiscardWaitingInput() = 0;
};

class Console {
 public:
  Console() { Reset(); }

  // Prepares the console: `attributeUnderCursor` is the attribute found at the cursor (its blink
  // bit is dropped). Clears the break request, and a break taken before.
  void Initialise(uint8_t attributeUnderCursor);
  void SetBreakSource(BreakSource* source) {
    breakSource_ = source;
    breakFlag_ = source != nullptr ? &source->Flag() : nullptr;
  }

  void ClearScreen();
  void MoveCursor(uint8_t column, uint8_t row);
  int CursorColumn() const { return column_; }
  int CursorRow() const { return row_; }
  void SetForeground(uint8_t colour);
  void SetBackground(uint8_t colour);
  void PutChar(uint8_t character) {
    PutCharWithoutBreakTest(character);
    EndOutput();
  }
  // True once a break was taken. Its "^C" and line break are the run's last output; every later
  // output operation does nothing. The flag can be handed to code that does not know the console.
  const bool& BreakTaken() const { return breakTaken_; }
  void PutText(const ShortText& text) { PutChars(text.View()); }
  // PutChar for each character, with one break test at the end.
  void PutChars(std::string_view characters);
  void NewLine();
  void PutNumber(int32_t value, int width);
  void SetCursorShape(uint8_t startLine, uint8_t endLine);

  uint8_t CurrentAttribute() const { return attribute_; }
  bool CursorVisible() const { return cursorVisible_; }
  uint8_t CursorStartLine() const { return cursorStart_; }
  uint8_t CursorEndLine() const { return cursorEnd_; }

  // Cells counted from 1, as positions are.
  const Cell& At(int column, int row) const { return grid_[row - 1][column - 1]; }
  const ScreenGrid& Grid() const { return grid_; }
  // Rows that received a character since the screen was last cleared (scrolling moves the marks).
  bool RowWritten(int row) const { return written_[row - 1]; }

  // Counters a presenter compares between frames, each counted since the start: operations that
  // may have changed the cells, the cursor or the colours; clears; one-row scrolls; bells. An
  // unchanged Changes() means an unchanged model.
  uint64_t Changes() const { return changes_; }
  uint32_t Clears() const { return clears_; }
  uint32_t Scrolls() const { return scrolls_; }
  uint32_t Bells() const { return bells_; }

  // The presenter that draws the model; null when the model is only printed at the end. The
  // console never calls it by itself: only the program does, through the two calls below, and
  // only while it holds no record lock.
  void SetPresenter(Presenter* presenter) { presenter_ = presenter; }
  bool HasPresenter() const { return presenter_ != nullptr; }
  // Whether a frame is due (Presenter::FrameDue); never without a presenter.
  bool FrameDue(bool readClock) { return presenter_ != nullptr && presenter_->FrameDue(readClock); }
  void Present() {
    if (presenter_ != nullptr) presenter_->Present();
  }

  // Writes a character without the break test. For operations made of many characters (a text,
  // a number, a coded text), which test once at their end.
  void PutCharWithoutBreakTest(uint8_t character) {
    if (breakTaken_) return;
    // Bell, backspace, line feed and carriage return act; every other byte is a character.
    constexpr uint32_t kControls = (1u << 7) | (1u << 8) | (1u << 10) | (1u << 13);
    if (character < 32 && ((kControls >> character) & 1u) != 0) {
      PutControl(character);
      return;
    }
    PutCell(character);
  }
  // Writes any byte as its glyph, including the four control bytes that PutChar acts on: for text
  // whose controls must not act (a caller's name). No break test, as PutCharWithoutBreakTest.
  void PutGlyphWithoutBreakTest(uint8_t character) {
    if (breakTaken_) return;
    PutCell(character);
  }
  // The break test that ends every output operation.
  void EndOutput() {
    if (breakTaken_) return;
    ++changes_;
    if (oneOperation_ == 0) ActOnPendingBreak();
  }
  // The output operations between these two calls count as one, with one break test at the end,
  // so that a line written in several pieces is never cut by a break.
  void BeginOneOperation() { ++oneOperation_; }
  void EndOneOperation() {
    if (--oneOperation_ == 0) ActOnPendingBreak();
  }
  // Whether a break request waits to be taken: a plain look at the flag.
  bool BreakPending() const { return breakFlag_ != nullptr && *breakFlag_ != 0 && !breakTaken_; }
  // The break test on its own, for a wait that writes nothing. At most one break is taken in a
  // run.
  void ActOnPendingBreak() {
    if (BreakPending()) ActOnBreak();
  }

 private:
  void Reset();
  // The byte into the cell under the cursor, which moves one column right (to the next row after
  // the last column).
  void PutCell(uint8_t character) {
    grid_[row_ - 1][column_ - 1] = Cell{character, attribute_};
    written_[row_ - 1] = true;
    if (column_ < kScreenColumns) {
      ++column_;
    } else {
      column_ = 1;
      LineFeed();
    }
  }
  void PutControl(uint8_t character);
  void LineFeed();
  void ActOnBreak();

  ScreenGrid grid_;
  std::array<bool, kScreenRows> written_{};
  int column_ = 1;
  int row_ = 1;
  uint8_t attribute_ = 7;
  bool cursorVisible_ = true;
  uint8_t cursorStart_ = 6;
  uint8_t cursorEnd_ = 7;
  uint64_t changes_ = 0;
  uint32_t clears_ = 0;
  uint32_t scrolls_ = 0;
  uint32_t bells_ = 0;
  int oneOperation_ = 0;  // depth of BeginOneOperation
  Presenter* presenter_ = nullptr;
  BreakSource* breakSource_ = nullptr;
  const volatile std::sig_atomic_t* breakFlag_ = nullptr;
  bool breakTaken_ = false;
};

// The two cursor shapes the program sets: hidden (start line 38, bit 5 set) and the normal one.
void HideCursor(Console& console);
void ShowCursor(Console& console);
