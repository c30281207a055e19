#include "purge/progress_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/coded_writer.h"
#include "support/frames.h"

namespace {

// The progress line of one user as the scan's steps write it, one operation after another: the
// cursor to its place, white, the count in three columns, then " @007" and the name's first 30
// characters filled up with blanks to 30, through the writer of coded texts.
void WriteLineInTurn(Console& console, uint8_t column, uint8_t row, int32_t count,
                     const std::string& name) {
  console.MoveCursor(column, row);
  console.SetForeground(15);
  console.PutNumber(count, 3);
  std::string shown = name.substr(0, 30);
  shown.resize(30, ' ');
  WriteCoded(console, std::string_view(" @007" + shown));
}

// Plain names of every kind, then each name that codes or controls act on between plain ones
// (a line held back in its place would lose what it does), then plain names up to four digits.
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
        const bool plain = at >= 30 || (value >= 14 && value != '@');
        ASSERT_EQ(PlainName(tried), plain) << length << " " << at << " " << value;
      }
    }
  }
}

}  // namespace
