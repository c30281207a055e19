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

// Characters written in one colour: `foreground` as SetForeground takes it, then `background` as
// SetBackground takes it unless it is kKeepBackground; blanks follow up to `width` characters.
struct ColouredText {
  static constexpr int kKeepBackground = -1;
  uint8_t foreground = 7;
  int background = kKeepBackground;
  std::string_view characters;
  std::size_t width = 0;
};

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
  // The program waits and writes nothing meanwhile (a record another program holds): what is
  // owed is shown now, and the display followed as at any output (a resize, a continue).
  virtual void Idle() {}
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
  void SetObserver(ConsoleObserver* observer) { observer_ = observer; }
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
  // A line of two parts at (column, row): the same cells, cursor and colours as MoveCursor to
  // there and then, for each part, its colours and PutChars, with one break test at the end. A
  // line written again and again at one place (a progress line) costs only its copying: it is put
  // into the grid when the grid is looked at or changed otherwise, or when a line that does not
  // cover it follows.
  void PutLine(uint8_t column, uint8_t row, const ColouredText& first, const ColouredText& second);
  void SetCursorShape(uint8_t startLine, uint8_t endLine);

  uint8_t CurrentAttribute() const { return attribute_; }
  bool CursorVisible() const { return cursorVisible_; }
  uint8_t CursorStartLine() const { return cursorStart_; }
  uint8_t CursorEndLine() const { return cursorEnd_; }

  // Cells counted from 1, as positions are.
  const Cell& At(int column, int row) const {
    SettleLine();
    return grid_[row - 1][column - 1];
  }
  const ScreenGrid& Grid() const {
    SettleLine();
    return grid_;
  }
  // Rows that received a character since the screen was last cleared (scrolling moves the marks).
  bool RowWritten(int row) const { return written_[row - 1]; }

  // Writes a character without the break test at the end; for the parts of one output
  // operation (text, number, the writer of coded texts) that test once when they are done.
  void PutCharWithoutBreakTest(uint8_t character) {
    if (breakTaken_) return;
    // Bell, backspace, line feed and carriage return act; every other byte is a character.
    constexpr uint32_t kControls = (1u << 7) | (1u << 8) | (1u << 10) | (1u << 13);
    if (character < 32 && ((kControls >> character) & 1u) != 0) {
      PutControl(character);
      return;
    }
    SettleLine();
    grid_[row_ - 1][column_ - 1] = Cell{character, attribute_};
    written_[row_ - 1] = true;
    if (column_ < kScreenColumns) {
      ++column_;
    } else {
      column_ = 1;
      LineFeed();
    }
  }
  // The break test that ends every output operation.
  void EndOutput() {
    if (breakTaken_) return;
    if (observer_ != nullptr) observer_->Changed();
    ActOnPendingBreak();
  }
  // One step of a wait that writes nothing: the presenter shows what is owed (Idle), and a break
  // request that came meanwhile is taken as ActOnPendingBreak takes it.
  void Waiting() {
    if (observer_ != nullptr && !breakTaken_) observer_->Idle();
    ActOnPendingBreak();
  }
  // The break test alone, for a wait that writes nothing: a break request that came meanwhile
  // is taken as at the end of an output operation. One break is taken in a run, and only one.
  void ActOnPendingBreak() {
    if (breakFlag_ != nullptr && *breakFlag_ != 0 && !breakTaken_) ActOnBreak();
  }

 private:
  // The line PutLine keeps aside: its place, its characters and where each colour starts.
  // Its characters stand in one of two buffers: the next line is made in the other, and only a
  // line that can be kept aside takes the place of the one kept before.
  struct PendingLine {
    bool active = false;
    int column = 0;
    int row = 0;
    std::size_t length = 0;
    std::size_t firstLength = 0;  // the first part's characters; the second's follow
    uint8_t firstAttribute = 0;
    uint8_t secondAttribute = 0;
    int current = 0;  // the buffer that holds the characters
    uint8_t characters[2][kScreenColumns] = {};
  };
  // PutLine as the operations it stands for, one by one.
  void PutLineAsItComes(uint8_t column, uint8_t row, const ColouredText& first,
                        const ColouredText& second);
  // The colours of a part, as SetForeground and SetBackground make them.
  void SetColours(const ColouredText& part) {
    SetForeground(part.foreground);
    if (part.background != ColouredText::kKeepBackground) {
      SetBackground(static_cast<uint8_t>(part.background));
    }
  }

  // Puts a line kept aside into the grid. The grid is the model's truth whenever anyone looks:
  // const readers settle it too, so the grid and the pending line are mutable.
  void SettleLine() const {
    if (pending_.active) WritePendingLine();
  }
  void WritePendingLine() const;
  void Reset();
  void PutControl(uint8_t character);
  // Cells for `count` characters that are not controls, from the cursor on within its row; the
  // cursor stays.
  void PutPlainRun(const uint8_t* characters, std::size_t count);
  // The general case of PutChars: controls, and texts that run past the end of the row.
  void PutCharsAcrossRows(const uint8_t* next, const uint8_t* end);
  void LineFeed();
  void ActOnBreak();

  mutable ScreenGrid grid_;
  mutable PendingLine pending_;
  std::array<bool, kScreenRows> written_{};
  int column_ = 1;
  int row_ = 1;
  uint8_t attribute_ = 7;
  bool cursorVisible_ = true;
  uint8_t cursorStart_ = 6;
  uint8_t cursorEnd_ = 7;
  ConsoleObserver* observer_ = nullptr;
  BreakSource* breakSource_ = nullptr;
  const volatile std::sig_atomic_t* breakFlag_ = nullptr;
  bool breakTaken_ = false;
};

// The two cursor shapes the program sets: hidden (start line 38, bit 5 set) and the normal one.
void HideCursor(Console& console);
void ShowCursor(Console& console);
