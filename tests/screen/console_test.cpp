#include "screen/console.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>


namespace {

struct PutCharCase {
  const char* what;
  int startColumn, startRow;
  uint8_t character;
  int endColumn, endRow;
  bool cellWritten;
};

TEST(ConsolePutChar, FollowsTheCharacterRules) {
  const PutCharCase cases[] = {
      {"bell changes nothing", 5, 3, 7, 5, 3, false},
      {"backspace moves left", 5, 3, 8, 4, 3, false},
      {"backspace stops at column 1", 1, 3, 8, 1, 3, false},
      {"carriage return to column 1", 40, 3, 13, 1, 3, false},
      {"line feed keeps the column", 40, 3, 10, 40, 4, false},
      {"a character moves right", 5, 3, 'A', 6, 3, true},
      {"column 80 wraps to the next row", 80, 3, 'A', 1, 4, true},
      {"a control byte other than these is written", 5, 3, 27, 6, 3, true},
  };
  for (const auto& c : cases) {
    Console console;
    console.SetForeground(14);
    console.MoveCursor(static_cast<uint8_t>(c.startColumn), static_cast<uint8_t>(c.startRow));
    console.PutChar(c.character);
    EXPECT_EQ(console.CursorColumn(), c.endColumn) << c.what;
    EXPECT_EQ(console.CursorRow(), c.endRow) << c.what;
    const Cell cell = console.At(c.startColumn, c.startRow);
    if (c.cellWritten) {
      EXPECT_EQ(cell, (Cell{c.character, 14})) << c.what;
    } else {
      EXPECT_EQ(cell, (Cell{' ', 7})) << c.what;
    }
  }
}

TEST(ConsolePutChar, ScrollsOnTheLastRowWithTheNewRowInTheCurrentAttribute) {
  Console console;
  console.MoveCursor(1, 2);
  console.PutChar('S');  // row 2 becomes row 1 after one scroll
  console.MoveCursor(80, 25);
  console.SetBackground(1);
  console.PutChar('E');  // the 80th character of the last row
  EXPECT_EQ(console.CursorColumn(), 1);
  EXPECT_EQ(console.CursorRow(), 25);
  EXPECT_EQ(console.At(1, 1).character, 'S');
  EXPECT_EQ(console.At(80, 24), (Cell{'E', 0x17}));
  for (int column = 1; column <= 80; ++column) {
    ASSERT_EQ(console.At(column, 25), (Cell{' ', 0x17})) << column;
  }
  console.MoveCursor(10, 25);
  console.PutChar(10);  // a line feed on the last row scrolls too, keeping the column
  EXPECT_EQ(console.CursorColumn(), 10);
  EXPECT_EQ(console.At(80, 23).character, 'E');
}

// A text written at once leaves exactly the model that its characters written one by one leave:
// across the end of a row and of the screen, with every control byte and bytes of every kind.
TEST(ConsolePutChars, IsPutCharForEachCharacter) {
  std::string mixed;
  for (int k = 0; k < 300; ++k) mixed += static_cast<char>((k * 37 + 11) % 256);
  const struct {
    const char* what;
    int column, row;
    std::string text;
  } cases[] = {
      {"a row's end", 70, 3, "a text that runs past column eighty"},
      {"the screen's end", 75, 25, std::string(200, 'x')},
      {"controls within", 78, 24, "ab\r\ncd\x08\x07" "e\nfg\x0c\x1b" "h"},
      {"every kind of byte", 1, 20, mixed},
      {"nothing", 10, 10, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Console atOnce, oneByOne;
    for (Console* console : {&atOnce, &oneByOne}) {
      console->SetForeground(12);
      console->MoveCursor(static_cast<uint8_t>(c.column), static_cast<uint8_t>(c.row));
    }
    atOnce.PutChars(c.text);
    for (char ch : c.text) oneByOne.PutChar(static_cast<uint8_t>(ch));
    EXPECT_EQ(atOnce.Grid(), oneByOne.Grid());
    EXPECT_EQ(atOnce.CursorColumn(), oneByOne.CursorColumn());
    EXPECT_EQ(atOnce.CursorRow(), oneByOne.CursorRow());
    for (int row = 1; row <= kScreenRows; ++row) {
      EXPECT_EQ(atOnce.RowWritten(row), oneByOne.RowWritten(row)) << row;
    }
  }
}

TEST(ConsoleMoveCursor, IgnoresPositionsOffTheScreen) {
  Console console;
  console.MoveCursor(12, 7);
  const uint8_t offScreen[][2] = {{0, 7}, {81, 7}, {12, 0}, {12, 26}, {255, 255}};
  for (const auto& position : offScreen) {
    console.MoveCursor(position[0], position[1]);
    EXPECT_EQ(console.CursorColumn(), 12);
    EXPECT_EQ(console.CursorRow(), 7);
  }
  console.PutChar('x');
  EXPECT_EQ(console.At(12, 7).character, 'x');
  console.MoveCursor(80, 25);
  EXPECT_EQ(console.CursorColumn(), 80);
  EXPECT_EQ(console.CursorRow(), 25);
}

TEST(ConsoleColours, ForegroundAndBackgroundFollowTheirBitRules) {
  Console console;
  console.Initialise(0x9C);  // blink dropped at start-up
  EXPECT_EQ(console.CurrentAttribute(), 0x1C);
  console.SetForeground(7);
  EXPECT_EQ(console.CurrentAttribute(), 0x17);  // background kept
  console.SetForeground(23);
  EXPECT_EQ(console.CurrentAttribute(), 0x97);  // 7 with blink
  console.SetBackground(9);
  EXPECT_EQ(console.CurrentAttribute(), 0x97);  // 9 gives background 1, blink and foreground kept
  console.SetBackground(2);
  EXPECT_EQ(console.CurrentAttribute(), 0xA7);
  console.SetForeground(15);
  EXPECT_EQ(console.CurrentAttribute(), 0x2F);  // blink cleared
}

TEST(ConsoleClearScreen, FillsWithTheCurrentAttributeAndHomesTheCursor) {
  Console console;
  console.MoveCursor(30, 10);
  console.PutChar('x');
  console.SetBackground(3);
  console.ClearScreen();
  EXPECT_EQ(console.CursorColumn(), 1);
  EXPECT_EQ(console.CursorRow(), 1);
  EXPECT_EQ(console.At(30, 10), (Cell{' ', 0x37}));
  EXPECT_EQ(console.At(80, 25), (Cell{' ', 0x37}));
  EXPECT_FALSE(console.RowWritten(10));
}

TEST(ConsolePutNumber, PadsToTheWidthAndNeverCuts) {
  struct {
    int32_t value;
    int width;
    const char* shown;
  } cases[] = {{7, 3, "  7"}, {42, 3, " 42"}, {999, 3, "999"}, {1000, 3, "1000"},
               {-5, 3, " -5"}, {12, 0, "12"}, {0, 0, "0"}, {-25536, 2, "-25536"}};
  for (const auto& c : cases) {
    Console console;
    console.PutNumber(c.value, c.width);
    std::string shown;
    for (int column = 1; column < console.CursorColumn(); ++column) {
      shown += static_cast<char>(console.At(column, 1).character);
    }
    EXPECT_EQ(shown, c.shown) << c.value << " width " << c.width;
  }
}

TEST(ConsoleCursorShape, BitFiveOfTheStartLineHidesTheCursor) {
  Console console;
  EXPECT_TRUE(console.CursorVisible());
  console.SetCursorShape(0x26, 7);
  EXPECT_FALSE(console.CursorVisible());
  console.SetCursorShape(5, 6);
  EXPECT_TRUE(console.CursorVisible());
  EXPECT_EQ(console.CursorStartLine(), 5);
  EXPECT_EQ(console.CursorEndLine(), 6);
}

class FakeBreak : public BreakSource {
 public:
  const volatile std::sig_atomic_t& Flag() const override { return requested; }
  void Clear() override { requested = 0; }
  void DiscardWaitingInput() override { ++discards; }
  volatile std::sig_atomic_t requested = 0;
  int discards = 0;
};

TEST(ConsoleBreak, TakesEffectAtTheEndOfAnOutputOperation) {
  Console console;
  FakeBreak breaks;
  console.SetBreakSource(&breaks);
  console.Initialise(7);
  breaks.requested = 1;
  console.SetForeground(3);  // not an output operation
  console.MoveCursor(1, 5);
  EXPECT_FALSE(console.BreakTaken());
  console.PutText("abc");  // the whole text is written, then the break is acted on
  EXPECT_TRUE(console.BreakTaken());
  EXPECT_EQ(breaks.discards, 1);
  EXPECT_EQ(breaks.requested, 0);
  EXPECT_EQ(console.At(3, 5).character, 'c');
  EXPECT_EQ(console.At(4, 5).character, '^');
  EXPECT_EQ(console.At(5, 5).character, 'C');
  EXPECT_EQ(console.CursorColumn(), 1);
  EXPECT_EQ(console.CursorRow(), 6);
}

// A wait that writes nothing asks for the break test alone: a request is acted on as at the end
// of an output operation, and without one nothing changes.
TEST(ConsoleBreak, AWaitActsOnARequestThatCameMeanwhile) {
  Console console;
  FakeBreak breaks;
  console.SetBreakSource(&breaks);
  console.Initialise(7);
  console.MoveCursor(1, 5);
  console.ActOnPendingBreak();
  EXPECT_FALSE(console.BreakTaken());
  EXPECT_EQ(console.At(1, 5).character, ' ');
  breaks.requested = 1;
  console.ActOnPendingBreak();
  EXPECT_TRUE(console.BreakTaken());
  EXPECT_EQ(breaks.discards, 1);
  EXPECT_EQ(console.At(1, 5).character, '^');
  EXPECT_EQ(console.At(2, 5).character, 'C');
  EXPECT_EQ(console.CursorRow(), 6);
}

TEST(ConsoleBreak, InitialiseClearsAnEarlierRequest) {
  Console console;
  FakeBreak breaks;
  breaks.requested = 1;
  console.SetBreakSource(&breaks);
  console.Initialise(7);
  console.PutChar('x');
  EXPECT_FALSE(console.BreakTaken());
}

// Once the break is taken, the screen keeps its "^C" as the run's last output: every output
// operation after it changes nothing, not even the count of changes a presenter reads, and a
// second request writes no second "^C".
TEST(ConsoleBreak, EveryOutputAfterTheBreakIsDropped) {
  Console console;
  FakeBreak breaks;
  console.SetBreakSource(&breaks);
  console.Initialise(7);
  HideCursor(console);
  console.MoveCursor(1, 24);
  breaks.requested = 1;
  console.PutChar('x');
  ASSERT_TRUE(console.BreakTaken());
  const ScreenGrid grid = console.Grid();
  const uint64_t changes = console.Changes();
  const std::vector<std::function<void()>> outputs = {
      [&] { console.PutChar('y'); },
      [&] { console.PutCharWithoutBreakTest('y'); },
      [&] { console.PutText("more"); },
      [&] { console.PutChars(std::string(200, 'z')); },
      [&] { console.NewLine(); },
      [&] { console.PutNumber(12345, 8); },
      [&] { console.MoveCursor(10, 10); },
      [&] { console.ClearScreen(); },
      [&] { ShowCursor(console); },
      [&] {
        breaks.requested = 1;
        console.ActOnPendingBreak();
      },
  };
  for (const auto& output : outputs) output();
  EXPECT_EQ(console.Grid(), grid);
  EXPECT_EQ(console.Changes(), changes);
  EXPECT_EQ(console.CursorColumn(), 1);
  EXPECT_EQ(console.CursorRow(), 25);
  EXPECT_FALSE(console.CursorVisible());
  EXPECT_EQ(breaks.discards, 1);
  EXPECT_EQ(console.At(2, 24).character, '^');
  EXPECT_EQ(console.At(3, 24).character, 'C');
}

// Operations made as one output operation test for a break once, at the end: the whole line is
// in the grid before the "^C", as for a text written at once.
TEST(ConsoleBreak, OneOperationOfSeveralTestsAtItsEnd) {
  Console console;
  FakeBreak breaks;
  console.SetBreakSource(&breaks);
  console.Initialise(7);
  breaks.requested = 1;
  console.BeginOneOperation();
  console.MoveCursor(33, 8);
  console.PutNumber(7, 3);
  console.PutText(" ALICE");
  EXPECT_FALSE(console.BreakTaken());
  EXPECT_TRUE(console.BreakPending());
  console.EndOneOperation();
  EXPECT_TRUE(console.BreakTaken());
  EXPECT_FALSE(console.BreakPending());
  EXPECT_EQ(console.At(41, 8).character, 'E');
  EXPECT_EQ(console.At(42, 8).character, '^');
  EXPECT_EQ(console.At(43, 8).character, 'C');
}

// What a presenter reads beside the cells: every operation is a change (equal counts, the same
// model), and clears, scrolls and bells are counted; no operation asks the presenter anything.
// Only the program's own calls reach it.
TEST(ConsoleCounts, CountChangesClearsScrollsAndBellsAndAskNoPresenter) {
  class Asked final : public Presenter {
   public:
    bool FrameDue(bool readClock) override {
      ++asks;
      return readClock;
    }
    void Present() override { ++frames; }
    void Finish() override {}
    int asks = 0;
    int frames = 0;
  };
  Console console;
  Asked presenter;
  console.SetPresenter(&presenter);
  const std::vector<std::function<void(Console&)>> operations = {
      [](Console& c) { c.PutChar('a'); },       [](Console& c) { c.PutText("bc"); },
      [](Console& c) { c.NewLine(); },          [](Console& c) { c.PutNumber(42, 3); },
      [](Console& c) { c.MoveCursor(80, 25); }, [](Console& c) { c.SetForeground(14); },
      [](Console& c) { c.SetBackground(1); },   [](Console& c) { HideCursor(c); },
      [](Console& c) { c.ClearScreen(); },
  };
  for (const auto& operation : operations) {
    const uint64_t before = console.Changes();
    operation(console);
    EXPECT_GT(console.Changes(), before);
  }
  EXPECT_EQ(console.Clears(), 1u);
  EXPECT_EQ(console.Scrolls(), 0u);
  console.MoveCursor(1, 25);
  console.PutText("\a\n\n\a");
  EXPECT_EQ(console.Scrolls(), 2u);
  EXPECT_EQ(console.Bells(), 2u);
  EXPECT_EQ(presenter.asks, 0);
  EXPECT_EQ(presenter.frames, 0);
  EXPECT_FALSE(console.FrameDue(false));
  EXPECT_TRUE(console.FrameDue(true));
  console.Present();
  EXPECT_EQ(presenter.asks, 2);
  EXPECT_EQ(presenter.frames, 1);
  console.SetPresenter(nullptr);
  EXPECT_FALSE(console.FrameDue(true));
  console.Present();
  EXPECT_EQ(presenter.frames, 1);
}

TEST(ShowCursor, GivesTheNormalShapeAfterTheHiddenOne) {
  Console console;
  HideCursor(console);
  EXPECT_FALSE(console.CursorVisible());
  ShowCursor(console);
  EXPECT_TRUE(console.CursorVisible());
  EXPECT_EQ(console.CursorStartLine(), 5);
  EXPECT_EQ(console.CursorEndLine(), 6);
}

}  // namespace
