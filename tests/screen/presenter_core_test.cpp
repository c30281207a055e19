#include "screen/presenter_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

using std::chrono::hours;
using std::chrono::milliseconds;

// The changed cells a frame would draw, as "column,row:character" words.
std::vector<std::string> ChangedCells(PresenterCore& core, int lastColumn = kScreenColumns,
                                      int lastRow = kScreenRows) {
  std::vector<std::string> cells;
  core.ForEachChangedCell(lastColumn, lastRow, [&](int column, int row, Cell cell) {
    cells.push_back(std::to_string(column) + "," + std::to_string(row) + ":" +
                    static_cast<char>(cell.character));
  });
  return cells;
}

// Which of `count` asks in a row find a frame due; those in `readClock` read the clock.
std::vector<int> DueAsks(PresenterCore& core, int count, std::vector<int> readClock = {}) {
  std::vector<int> due;
  for (int ask = 1; ask <= count; ++ask) {
    const bool reads = std::find(readClock.begin(), readClock.end(), ask) != readClock.end();
    if (core.Due(reads)) due.push_back(ask);
  }
  return due;
}

TEST(PresenterCore, TheFirstAskAfterAFrameAndEveryThirtySecondReadTheClock) {
  // With no interval every read of the clock finds a frame due; with a long one none after the
  // first frame does.
  Console console;
  PresenterCore eager(console, milliseconds(0));
  EXPECT_EQ(DueAsks(eager, 70), (std::vector<int>{1, 33, 65}));
  eager.StartFrame();
  EXPECT_EQ(DueAsks(eager, 40), (std::vector<int>{1, 33}));
  // An ask that reads the clock itself starts the count again.
  eager.StartFrame();
  EXPECT_EQ(DueAsks(eager, 40, {5}), (std::vector<int>{1, 5, 37}));

  PresenterCore paced(console, hours(1));
  EXPECT_EQ(DueAsks(paced, 1), (std::vector<int>{1}));  // the first output shows at once
  paced.StartFrame();
  EXPECT_EQ(DueAsks(paced, 100, {1, 50, 100}), std::vector<int>{});
}

TEST(PresenterCore, AFrameIsOwedOnlyAfterAChangeABellOrATouch) {
  Console console;
  PresenterCore core(console, hours(1));
  EXPECT_FALSE(core.StartFrame());
  console.SetForeground(3);
  core.TakeNews();
  EXPECT_TRUE(core.StartFrame());
  EXPECT_FALSE(core.StartFrame());
  console.PutChar(7);
  core.TakeNews();
  EXPECT_TRUE(core.StartFrame());
  EXPECT_TRUE(core.TakeBell());
  EXPECT_FALSE(core.TakeBell());
  core.TakeNews();
  EXPECT_FALSE(core.TakeBell());  // the bell was heard once
  core.Touch();
  EXPECT_TRUE(core.StartFrame());
  EXPECT_FALSE(core.TakeBell());
}

TEST(PresenterCore, FindsTheCellsThatDifferFromWhatIsShown) {
  Console console;
  PresenterCore core(console, hours(1));
  // The initial grid counts as shown: the blank lines below a prompt.
  EXPECT_EQ(ChangedCells(core), std::vector<std::string>{});
  console.MoveCursor(79, 2);
  console.PutText("ab");
  console.MoveCursor(1, 4);
  console.PutText("c");
  EXPECT_EQ(ChangedCells(core), (std::vector<std::string>{"79,2:a", "80,2:b", "1,4:c"}));
  EXPECT_EQ(ChangedCells(core), std::vector<std::string>{});
  // The same character in another colour is a change; the same cell written again is not.
  console.MoveCursor(79, 2);
  console.SetForeground(14);
  console.PutText("a");
  console.MoveCursor(1, 4);
  console.SetForeground(7);
  console.PutText("c");
  EXPECT_EQ(ChangedCells(core), (std::vector<std::string>{"79,2:a"}));
  // Cells beyond a smaller display are left for later.
  console.MoveCursor(5, 5);
  console.PutText("xy");
  EXPECT_EQ(ChangedCells(core, 5, 25), (std::vector<std::string>{"5,5:x"}));
  EXPECT_EQ(ChangedCells(core, 6, 4), std::vector<std::string>{});
  EXPECT_EQ(ChangedCells(core), (std::vector<std::string>{"6,5:y"}));
}

TEST(PresenterCore, ASpanRunsFromTheFirstChangedCellOfARowToItsLast) {
  Console console;
  PresenterCore core(console, hours(1));
  console.MoveCursor(3, 1);
  console.PutText("a b");
  console.MoveCursor(10, 3);
  console.PutText("c");
  std::vector<std::vector<int>> spans;
  const auto collect = [&](int row, int first, int last) { spans.push_back({row, first, last}); };
  core.ForEachChangedSpan(kScreenColumns, kScreenRows, collect);
  EXPECT_EQ(spans, (std::vector<std::vector<int>>{{1, 3, 5}, {3, 10, 10}}));
  spans.clear();
  core.ForEachChangedSpan(kScreenColumns, kScreenRows, collect);
  EXPECT_TRUE(spans.empty());
}

TEST(PresenterCore, AClearForgetsWhatIsShownAndStopsTheFlow) {
  Console console;
  PresenterCore core(console, hours(1));
  console.PutText("x");
  ChangedCells(core);
  EXPECT_FALSE(core.FullScreen());
  console.ClearScreen();
  EXPECT_TRUE(core.TakeNews().cleared);
  EXPECT_TRUE(core.FullScreen());
  EXPECT_TRUE(core.StartFrame());
  EXPECT_EQ(ChangedCells(core, 2, 3).size(), 6u);  // every cell, blanks too
}

TEST(PresenterCore, WhileTheOutputFlowsTheShownRowsScrollWithTheModel) {
  // Rows 1 to 25 written and shown, then one more line: the display scrolled with the model, so
  // only the new last row differs.
  Console console;
  PresenterCore flowing(console, hours(1));
  for (int row = 1; row <= 25; ++row) {
    console.PutChar(static_cast<uint8_t>('A' + row - 1));
    if (row < 25) console.NewLine();
  }
  ChangedCells(flowing);
  console.NewLine();
  console.PutText("z");
  const PresenterCore::News news = flowing.TakeNews();
  EXPECT_FALSE(news.cleared);
  EXPECT_EQ(news.scrolled, 1u);
  EXPECT_EQ(ChangedCells(flowing), (std::vector<std::string>{"1,25:z"}));

  // On the full screen the display did not scroll: every row that moved differs.
  PresenterCore full(console, hours(1));
  console.ClearScreen();
  for (int row = 1; row <= 25; ++row) {
    console.PutChar(static_cast<uint8_t>('A' + row - 1));
    if (row < 25) console.NewLine();
  }
  full.TakeNews();
  ChangedCells(full);
  console.NewLine();
  EXPECT_EQ(full.TakeNews().scrolled, 0u);
  EXPECT_EQ(ChangedCells(full).size(), 25u);  // "B".."Y" moved up a row; row 25 blank
}

}  // namespace
