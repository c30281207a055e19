// The text console: an 80 x 25 grid of code-page-437 cells with a current attribute, a cursor and
// a cursor shape. Every operation changes this model exactly; a presenter shows it on whatever
// display the process has, and a break request is taken at the end of each output operation:
// "^C" is written, and from then on the console writes nothing more, for the program to end its
// run at its next look at BreakTaken().
#pragma once

#include <array>
#include <csignal>
#include <cstdint>
#include <string_view>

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

// What a presenter hears from the model. All calls happen on the program's one thread.
class ConsoleObserver {
 public:
  virtual ~ConsoleObserver() = default;
  // The end of one output operation (or of a colour or cursor change): the model may differ from
  // what was shown.
  virtual void Changed() = 0;
  // The screen was cleared: from here on the grid stands at the top left of the display.
  virtual void Cleared() = 0;
  // The grid moved up one row; the top row is gone.
  virtual void Scrolled() = 0;
  virtual void Bell() = 0;
  // The end of an output operation that the console holds back (Console::Hold): true when the
  // observer would look at the model now, as Changed would. The console then puts the output
  // into the grid and calls Look.
  virtual bool WouldLook() { return true; }
  // True for an observer that reads the model at the end alone (WouldLook never says yes): the
  // console then does not ask it at each output held back.
  virtual bool LooksAtTheEndOnly() const { return false; }
  // Looks at the model, whatever the time; follows a WouldLook that said yes.
  virtual void Look() { Changed(); }
  // The program waits and writes nothing meanwhile (a record another program holds): what is
  // owed is shown now, and the display followed as at any output (a resize, a continue).
  virtual void Idle() {}
};

class Console;

// Output that can wait until the grid is needed: a line written again and again at one place (a
// progress line). The console asks for it with WriteHeld when it is needed.
class HeldOutput {
 public:
  virtual ~HeldOutput() = default;
  // Writes the output with the console's own operations, as they would have been written when
  // it was handed over.
  virtual void WriteHeld(Console& console) = 0;
};

// The source of break requests (Ctrl-Break, or a signal that stands for it).
class BreakSource {
 public:
  virtual ~BreakSource() = default;
  // The flag a break request sets, from a signal handler or the like; tested after every output
  // operation, so reading it must cost no more than a load.
  virtual const volatile std::sig_atomic_t& Flag() const = 0;
  virtual void Clear() = 0;
  virtual void DiscardWaitingInput() = 0;
};

class Console {
 public:
  Console() { Reset(); }

  // Prepares the console: `attributeUnderCursor` is the attribute found at the cursor (its blink
  // bit is dropped). Clears the break request, and a break taken before.
  void Initialise(uint8_t attributeUnderCursor);
  void SetObserver(ConsoleObserver* observer) {
    observer_ = observer;
    observerLooksMeanwhile_ = observer != nullptr && !observer->LooksAtTheEndOnly();
  }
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
  // True once a break was taken: its "^C" and line break are the last output of the run, every
  // output operation since changes nothing, and the program ends the run where it looks. The
  // flag itself can be handed to code that knows nothing of the console.
  const bool& BreakTaken() const { return breakTaken_; }
  void PutText(const ShortText& text) { PutChars(text.View()); }
  // PutChar for each character, with one break test at the end.
  void PutChars(std::string_view characters);
  void NewLine();
  void PutNumber(int32_t value, int width);
  void SetCursorShape(uint8_t startLine, uint8_t endLine);

  // The next output of `output`, as one output operation: its WriteHeld with one break test at
  // the end. When `covers` (its cells, cursor and colours cover those of its last output, made
  // from the state that output left) and nothing else came to the console since that last
  // output, it is held back instead: put into the grid only when the grid is needed, that is
  // before any other operation, when an observer looks (WouldLook, Look), at a break, and at
  // LetGo. Until then the grid and the cursor that the readers below give lack it.
  void Hold(HeldOutput& output, bool covers);
  // Puts what `output` holds back into the grid and forgets it: for an output about to change
  // to one that does not cover it, and for the end of its writer. Observers hear of it with the
  // next output, as of anything that is not an output operation of its own.
  void LetGo(HeldOutput& output);

  uint8_t CurrentAttribute() const { return attribute_; }
  bool CursorVisible() const { return cursorVisible_; }
  uint8_t CursorStartLine() const { return cursorStart_; }
  uint8_t CursorEndLine() const { return cursorEnd_; }

  // Cells counted from 1, as positions are.
  const Cell& At(int column, int row) const { return grid_[row - 1][column - 1]; }
  const ScreenGrid& Grid() const { return grid_; }
  // Rows that received a character since the screen was last cleared (scrolling moves the marks).
  bool RowWritten(int row) const { return written_[row - 1]; }

  // Writes a character without the break test at the end; for the parts of one output
  // operation (text, number, the writer of coded texts) that test once when they are done.
  void PutCharWithoutBreakTest(uint8_t character) {
    if (breakTaken_) return;
    Settle();
    // Bell, backspace, line feed and carriage return act; every other byte is a character.
    constexpr uint32_t kControls = (1u << 7) | (1u << 8) | (1u << 10) | (1u << 13);
    if (character < 32 && ((kControls >> character) & 1u) != 0) {
      PutControl(character);
      return;
    }
    PutCell(character);
  }
  // Writes any byte into the cell under the cursor as the character it stands for, also the
  // four that act in PutChar: a byte of a text whose controls must not act (a caller's name).
  // Without the break test, as PutCharWithoutBreakTest.
  void PutGlyphWithoutBreakTest(uint8_t character) {
    if (breakTaken_) return;
    Settle();
    PutCell(character);
  }
  // The break test that ends every output operation.
  void EndOutput() {
    if (breakTaken_ || writingHeld_) return;
    if (observer_ != nullptr) observer_->Changed();
    ActOnPendingBreak();
  }
  // One step of a wait that writes nothing: the presenter shows what is owed (Idle), and a break
  // request that came meanwhile is taken as ActOnPendingBreak takes it.
  void Waiting() {
    if (breakTaken_) return;
    Settle();  // a line held back is shown as it stands
    if (observer_ != nullptr) observer_->Idle();
    ActOnPendingBreak();
  }
  // The break test alone, for a wait that writes nothing: a break request that came meanwhile
  // is taken as at the end of an output operation. One break is taken in a run, and only one.
  void ActOnPendingBreak() {
    if (breakFlag_ != nullptr && *breakFlag_ != 0 && !breakTaken_) ActOnBreak();
  }

 private:
  // Output held back goes into the grid before anything else happens to the console.
  void Settle() {
    if (holder_ != nullptr) LeaveHeld();
  }
  void LeaveHeld();
  // Writes `output` as one operation: its own operations neither tell the observer nor test for
  // a break.
  void WriteQuietly(HeldOutput& output);
  void Notify() {
    if (observer_ != nullptr && !writingHeld_) observer_->Changed();
  }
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
  ConsoleObserver* observer_ = nullptr;
  bool observerLooksMeanwhile_ = false;  // an observer that may look before the end
  BreakSource* breakSource_ = nullptr;
  const volatile std::sig_atomic_t* breakFlag_ = nullptr;
  bool breakTaken_ = false;
  // The output whose last output was the console's last operation, and whether that is held
  // back; and whether a held output is being written.
  HeldOutput* holder_ = nullptr;
  bool held_ = false;
  bool writingHeld_ = false;
};

// The two cursor shapes the program sets: hidden (start line 38, bit 5 set) and the normal one.
void HideCursor(Console& console);
void ShowCursor(Console& console);
