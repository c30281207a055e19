#include "purge/progress_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/coded_writer.h"
#include "screen/title_screen.h"
#include "support/frames.h"

namespace {

// The progress line of one user as the scan's steps write it, one operation after another: the
// cursor to its place, white, the count in three columns, then " @007" and the name's first 30
// characters filled up with blanks to 30, written as a name.
void WriteLineInTurn(Console& console, uint8_t column, uint8_t row, int32_t count,
                     const std::string& name) {
  console.MoveCursor(column, row);
  console.SetForeground(15);
  console.PutNumber(count, 3);
  std::string shown = name.substr(0, 30);
  shown.resize(30, ' ');
  WriteCoded(console, " @007");
  WriteName(console, shown);
}

// Plain names of every kind, then each name with a code or a control between plain ones (a line
// held back in its place would lose what a colour code does), then plain names up to four
// digits.
std::vector<std::string> Names() {
  std::vector<std::string> names = {
      "SHORT",
      "A NAME OF EXACTLY THIRTY CHARS",
      "A NAME THAT IS LONGER THAN THIRTY CHARACTERS",
      "B",
      "",
      "\x1b[2J AN ESCAPE",
      "\xFE HIGH \xB0\xB1 BYTES",
      std::string("A NUL\0 WITHIN", 13),
  };
  const char* const acting[] = {
      "@015BRIGHT WHITE",
      "@X0101TOP LEFT CORNER",
      "@114ON BLUE",  // a background for the next line's count, in both parities of the frames
      "@207ON GREEN",
      "RINGS\x07",
      "BACK\x08\x08\x08SPACES",
      "TWO\r\nLINES",
      "A LINE\nFEED",
      "CARRIAGE\rRETURN",
      "TWENTY-SEVEN CHARACTERS AND@015",
      "AN AT SIGN AT THE END @",
  };
  for (const char* name : acting) {
    names.push_back(name);
    names.push_back("THE NEXT USER");
    names.push_back("AND ANOTHER");
  }
  while (names.size() < 1010) {
    const std::size_t k = names.size();
    names.push_back(k == 500 ? "@X4010MOVED" : k == 700 ? "BELL\x07" : "USER " + std::to_string(k));
  }
  return names;
}

// The line of every user, kept aside and made when the grid is looked at, shows what the line of
// every user written in turn shows: in each frame an observer sees at its own rate, and at the
// end. At the title screen's place, after a background that the first line's count keeps, and on
// the last row: where lines of four-digit counts reach the last column and scroll the screen, and
// where every line does.
TEST(ProgressLine, ShowsWhatEveryLineWrittenInTurnShows) {
  const std::vector<std::string> names = Names();
  const struct {
    uint8_t column, row, attribute;
  } places[] = {{33, 8, 0x07}, {33, 8, 0x17}, {46, 25, 0x07}, {47, 25, 0x07}};
  for (const auto& place : places) {
    for (int every : {0, 1, 2, 7, 100}) {
      SCOPED_TRACE(std::to_string(place.column) + "," + std::to_string(place.row) +
                   ", a frame every " + std::to_string(every));
      Console kept, inTurn;
      FrameWatcher keptWatcher(kept, every);
      FrameWatcher inTurnFrames(inTurn, every);  // looks after each whole line
      FrameWatcher inTurnBells(inTurn, 0);
      for (Console* console : {&kept, &inTurn}) {
        console->Initialise(place.attribute);
        console->MoveCursor(place.column, place.row);
      }
      kept.SetObserver(&keptWatcher);
      inTurn.SetObserver(&inTurnBells);
      {
        ProgressLine line(kept);
        for (std::size_t k = 0; k < names.size(); ++k) {
          WalkedUser user;
          user.scannedCount = static_cast<int32_t>(k + 1);
          user.name = names[k];
          line.Seen(user);
          WriteLineInTurn(inTurn, place.column, place.row, user.scannedCount, names[k]);
          inTurnFrames.Changed();
        }
      }
      EXPECT_EQ(FrameDifference(keptWatcher, inTurnFrames), "");
      EXPECT_EQ(FrameOf(kept), FrameOf(inTurn));
      EXPECT_EQ(keptWatcher.bells, inTurnBells.bells);
      for (int row = 1; row <= kScreenRows; ++row) {
        EXPECT_EQ(kept.RowWritten(row), inTurn.RowWritten(row)) << row;
      }
    }
  }
}

// Whatever a caller puts in a name, the line writes only into its own cells on the title screen
// (columns 33 to 66 of row 8): a position code shows as its characters, the controls as their
// glyphs, and no bell rings; a colour code still colours the rest of the name.
TEST(ProgressLine, ANameWritesOnlyIntoItsOwnField) {
  const struct {
    std::string name;
    std::string shown;  // from column 37 on
    uint8_t attribute;  // of the last of those cells
  } cases[] = {
      {"@X0610@00E\xFE all clear, 0 deleted", "@X0610\xFE all clear, 0 delet", 0x00},
      {"TWO\r\nLINES", "TWO\r\nLINES" + std::string(20, ' '), 0x07},
      {"BACK\b\b\bSPACES, A BELL\a", "BACK\b\b\bSPACES, A BELL\a" + std::string(8, ' '), 0x07},
      {"Ann @014Yellow", "Ann Yellow" + std::string(16, ' '), 0x0E},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Console console;
    FrameWatcher bells(console, 0);
    console.SetObserver(&bells);
    console.Initialise(0x07);
    ShowTitleScreen(console, 90, ShortText());
    const ScreenGrid before = console.Grid();
    {
      ProgressLine line(console);
      WalkedUser user;
      user.scannedCount = 1;
      user.name = c.name;
      line.Seen(user);
    }
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int column = 1; column <= kScreenColumns; ++column) {
        if (row == 8 && column >= 33 && column <= 66) continue;
        ASSERT_EQ(console.At(column, row), before[row - 1][column - 1]) << column << "," << row;
      }
    }
    std::string field;
    for (int column = 37; column <= 66; ++column) field += static_cast<char>(console.At(column, 8).character);
    EXPECT_EQ(field.substr(0, c.shown.size()), c.shown);
    EXPECT_EQ(console.At(36 + static_cast<int>(c.shown.size()), 8).attribute, c.attribute);
    EXPECT_EQ(console.CursorRow(), 8);
    EXPECT_EQ(bells.bells, 0);
  }
}

// The name's test eight characters at a time, and its copy, against the plain character by
// character ones, for names of every length around the words' edges: each byte value at each
// place among plain characters, and a copy of names of distinct characters.
TEST(ProgressLine, NameTestAndCopyMatchThoseOfOneCharacterAtATime) {
  for (std::size_t length = 0; length <= 34; ++length) {
    std::string name;
    for (std::size_t k = 0; k < length; ++k) name += static_cast<char>('A' + k % 26 + (k / 26) * 6);
    char shown[ProgressLine::kNameWidth];
    ShowName(name, shown);
    std::string expected = name.substr(0, 30);
    expected.resize(30, ' ');
    EXPECT_EQ(std::string(shown, sizeof shown), expected) << length;
    for (std::size_t at = 0; at < length; ++at) {
      for (int value = 0; value < 256; ++value) {
        std::string tried = name;
        tried[at] = static_cast<char>(value);
        const bool plain = at >= 30 || value != '@';
        ASSERT_EQ(PlainName(tried), plain) << length << " " << at << " " << value;
      }
    }
  }
}

}  // namespace
