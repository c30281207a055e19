#include "purge/progress_line.h"

#include <gtest/gtest.h>

#include <csignal>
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
// kept aside in its place would lose what a colour code does), then plain names up to four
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

// The line of every user, kept aside and written into the model when it is to be seen, shows
// what the line of every user written in turn shows: in each frame a presenter draws at its own
// rate (asked only at the users seen with no record locked), and at the end. At the title
// screen's place, after a background that the first line's count keeps, and on the last row:
// where lines of four-digit counts reach the last column and scroll the screen, and where every
// line does.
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
      FrameWatcher keptFrames(kept, every);
      FrameWatcher inTurnFrames(inTurn, every);  // asked after each whole line
      for (Console* console : {&kept, &inTurn}) {
        console->Initialise(place.attribute);
        console->MoveCursor(place.column, place.row);
      }
      kept.SetPresenter(&keptFrames);
      ProgressLine line(kept);
      for (std::size_t k = 0; k < names.size(); ++k) {
        WalkedUser user;
        user.scannedCount = static_cast<int32_t>(k + 1);
        user.name = names[k];
        // Every third user comes while a batch holds its locks: no frame is asked for.
        user.nothingLocked = k % 3 != 1;
        line.Seen(user);
        WriteLineInTurn(inTurn, place.column, place.row, user.scannedCount, names[k]);
        if (user.nothingLocked && inTurnFrames.FrameDue(false)) inTurnFrames.Present();
      }
      line.Show();
      EXPECT_EQ(FrameDifference(keptFrames, inTurnFrames), "");
      EXPECT_EQ(FrameOf(kept), FrameOf(inTurn));
      EXPECT_EQ(kept.Bells(), inTurn.Bells());
      for (int row = 1; row <= kScreenRows; ++row) {
        EXPECT_EQ(kept.RowWritten(row), inTurn.RowWritten(row)) << row;
      }
    }
  }
}

// A break request is taken at the end of the user's line, as at the end of any output: the line
// is in the model before the "^C", whether it was kept aside or written at once.
TEST(ProgressLine, ABreakFindsTheLineInTheModel) {
  class Request final : public BreakSource {
   public:
    const volatile std::sig_atomic_t& Flag() const override { return requested; }
    void Clear() override { requested = 0; }
    void DiscardWaitingInput() override {}
    volatile std::sig_atomic_t requested = 0;
  };
  // A colour code takes no cell: that line, written at once, ends four columns sooner.
  const struct {
    const char* last;
    char first;
    int caret;
  } cases[] = {{"CAROL", 'C', 67}, {"@007CAROL", 'C', 63}};
  for (const auto& c : cases) {
    const char* last = c.last;
    SCOPED_TRACE(last);
    Console console;
    Request breaks;
    console.SetBreakSource(&breaks);
    console.Initialise(7);
    console.MoveCursor(33, 8);
    ProgressLine line(console);
    WalkedUser user;
    for (const char* name : {"ALICE", "BOB", last}) {
      if (std::string(name) == last) breaks.requested = 1;
      ++user.scannedCount;
      user.name = name;
      user.nothingLocked = false;
      line.Seen(user);
    }
    EXPECT_TRUE(console.BreakTaken());
    EXPECT_EQ(console.At(37, 8).character, static_cast<uint8_t>(c.first));
    EXPECT_EQ(console.At(35, 8).character, '3');
    EXPECT_EQ(console.At(c.caret, 8).character, '^');
    EXPECT_EQ(console.At(c.caret + 1, 8).character, 'C');
    EXPECT_EQ(console.CursorRow(), 9);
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
    console.Initialise(0x07);
    ShowTitleScreen(console, 90, ShortText());
    const ScreenGrid before = console.Grid();
    {
      ProgressLine line(console);
      WalkedUser user;
      user.scannedCount = 1;
      user.name = c.name;
      line.Seen(user);
      line.Show();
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
    EXPECT_EQ(console.Bells(), 0u);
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
    EXPECT_TRUE(ShowName(name, shown));
    std::string expected = name.substr(0, 30);
    expected.resize(30, ' ');
    EXPECT_EQ(std::string(shown, sizeof shown), expected) << length;
    for (std::size_t at = 0; at < length; ++at) {
      for (int value = 0; value < 256; ++value) {
        std::string tried = name;
        tried[at] = static_cast<char>(value);
        const bool plain = at >= 30 || value != '@';
        ASSERT_EQ(ShowName(tried, shown), plain) << length << " " << at << " " << value;
        expected = tried.substr(0, 30);
        expected.resize(30, ' ');
        ASSERT_EQ(std::string(shown, sizeof shown), expected) << length << " " << at;
      }
    }
  }
}

}  // namespace
