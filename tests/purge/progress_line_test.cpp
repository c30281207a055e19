#include "purge/progress_line.h"

#include <gtest/gtest.h>

#include <csignal>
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
// (a line kept aside in its place would lose what it does), then plain names up to four digits.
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
  // The bell takes no cell: that line ends a column sooner.
  const struct {
    const char* last;
    int caret;
  } cases[] = {{"CAROL", 67}, {"RINGS\x07", 66}};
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
    EXPECT_EQ(console.At(37, 8).character, static_cast<uint8_t>(last[0]));
    EXPECT_EQ(console.At(35, 8).character, '3');
    EXPECT_EQ(console.At(c.caret, 8).character, '^');
    EXPECT_EQ(console.At(c.caret + 1, 8).character, 'C');
    EXPECT_EQ(console.CursorRow(), 9);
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
