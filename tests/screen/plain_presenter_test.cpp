/*
 * Checks which rows and blanks of a console reach its plain text, and that a clear discards what
 * came before.
 */
#include "screen/plain_presenter.h"

#include <gtest/gtest.h>

#include "screen/coded_writer.h"

namespace {

TEST(PlainScreenText, GivesTheWrittenRowsWithoutTrailingBlanks) {
  Console console;
  console.NewLine();
  WriteCodedLine(console, "  @003\xFE@007 banner   ");
  console.NewLine();
  // The code 0305 moves to column 3 of row 5, so two blanks precede the arrow and rows 3 and 4
  // become two empty lines.
  WriteCodedLine(console, "@X0305\x1B end");
  EXPECT_EQ(PlainScreenText(console), "  \xE2\x96\xA0 banner\n\n\n  \xE2\x86\x90 end\n");
}

TEST(PlainScreenText, IsEmptyWhenNothingWasWritten) {
  Console console;
  console.NewLine();
  console.NewLine();
  EXPECT_EQ(PlainScreenText(console), "");
}

TEST(PlainScreenText, StartsAfreshAtAClear) {
  Console console;
  console.PutText("before");
  console.ClearScreen();
  console.MoveCursor(1, 3);
  console.PutText("after");
  EXPECT_EQ(PlainScreenText(console), "after\n");
}

}  // namespace
