/*
 * Checks the bytes an AnsiPresenter sends to a terminal for changes made to a Console model. A
 * test writes to the console, has the presenter draw through Present, Draw or Finish, and then
 * searches what a recording TerminalOutput collected. Console operations draw nothing by
 * themselves, so the order of writes and draws in a test decides what a frame can contain. An
 * interval of an hour keeps the clock from making further frames due, except in the test that
 * sleeps past a short one.
 */
#include "screen/ansi_presenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

class RecordingOutput : public TerminalOutput {
 public:
  void Write(std::string_view bytes) override { writes.emplace_back(bytes); }
  void Size(int* c, int* r) override {
    *c = columns;
    *r = rows;
  }
  TerminalNotices TakeNotices() override {
    const TerminalNotices taken = notices;
    notices = TerminalNotices{};
    return taken;
  }
  // Storing the number of writes, not just a flag, fixes the stop's place in the byte stream: a
  // stop after 4 writes records 4.
  void Stop() override { stopsAfterWrite.push_back(writes.size()); }
  std::string All() const {
    std::string all;
    for (const auto& w : writes) all += w;
    return all;
  }
  std::vector<std::string> writes;
  int columns = 80, rows = 25;
  TerminalNotices notices;               // handed to the next frame
  std::vector<std::size_t> stopsAfterWrite;  // how many writes came before each stop
};

// The bytes with every CSI sequence taken out: what lands in cells.
std::string WithoutSequences(const std::string& bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      // Both introducer bytes are skipped first because '[' (0x5B) itself lies in the range 0x40
      // to 0x7E that ends the scan.
      i += 2;
      while (i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7E)) ++i;
      // i rests on the sequence's last byte here, and the loop's own step passes it.
      continue;
    }
    text += bytes[i];
  }
  return text;
}

// Every control byte in `bytes` belongs to one of the presenter's own sequences: CSI sequences,
// line breaks and the bell.
void ExpectOnlyOwnControls(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Unsigned, because a UTF-8 byte such as 0xE2 can be negative as a plain char and would then
    // count as below 0x20.
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == '\r' || b == '\n' || b == '\a') continue;
    if (b == 0x1B) {
      ASSERT_LT(i + 1, bytes.size());
      ASSERT_EQ(bytes[i + 1], '[') << "at " << i;
      std::size_t j = i + 2;
      while (j < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[j])) ||
                                  bytes[j] == ';' || bytes[j] == '?')) {
        ++j;
      }
      ASSERT_LT(j, bytes.size());
      ASSERT_NE(std::string("mHJAGhl").find(bytes[j]), std::string::npos) << "at " << i;
      i = j;
      continue;
    }
    ASSERT_FALSE(b < 0x20 || b == 0x7F) << "control byte " << int(b) << " at " << i;
  }
}

struct Shown {
  Console console;
  RecordingOutput output;
  // Declared last because it is built from the console and output above it; it is also destroyed
  // before them.
  AnsiPresenter presenter{console, output, std::chrono::hours(1)};
  // As the program asks after its output: a frame when one is due.
  void Ask() {
    if (presenter.FrameDue(false)) presenter.Present();
  }
};

TEST(AnsiPresenter, NoDataByteReachesTheTerminalAsAControl) {
  Shown shown;
  shown.console.ClearScreen();
  for (int byte = 0; byte < 256; ++byte) {
    shown.console.PutCharWithoutBreakTest(static_cast<uint8_t>(byte));
  }
  shown.console.EndOutput();
  shown.presenter.Finish();
  const std::string all = shown.output.All();
  ExpectOnlyOwnControls(all);
  EXPECT_EQ(std::count(all.begin(), all.end(), '\a'), 1);  // the bell, once
  EXPECT_NE(all.find("\xE2\x86\x90"), std::string::npos);  // ESC shown as its arrow
  EXPECT_EQ(all.substr(all.size() - 10), "\x1b[0m\x1b[?25h");
}

TEST(AnsiPresenter, CoalescesChangesIntoFewFrames) {
  Shown shown;
  shown.console.ClearScreen();
  // Each pass overwrites the same cells from column 33 of row 8. Sent one by one, the numbers
  // alone would take 3000 + 36000 + 50000 = 89000 characters, far above the limit of 5000 below.
  for (int i = 0; i < 20000; ++i) {
    shown.console.MoveCursor(33, 8);
    shown.console.PutNumber(i, 3);
    shown.Ask();
  }
  // With a long interval only the first clock check may draw before the end.
  EXPECT_LE(shown.output.writes.size(), 1u);
  shown.presenter.Finish();
  const std::string all = shown.output.All();
  EXPECT_NE(all.find("19999"), std::string::npos);
  // 1234 and 12340 to 12349 were in the model only in passing; finding them would mean an
  // intermediate state was drawn.
  EXPECT_EQ(all.find("1234"), std::string::npos);
  EXPECT_LT(all.size(), 5000u);
}

TEST(AnsiPresenter, ShowsAChangeAfterAQuietSpellAtOnce) {
  RecordingOutput output;
  Console console;
  AnsiPresenter presenter(console, output, std::chrono::milliseconds(20));
  console.PutText("ready");
  EXPECT_TRUE(output.All().empty());  // nothing is drawn until the program asks
  ASSERT_TRUE(presenter.FrameDue(false));
  presenter.Present();
  EXPECT_NE(output.All().find("ready"), std::string::npos);
  // 30 ms is longer than the 20 ms interval, so the next change is due at the first question.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  console.PutText("later");
  ASSERT_TRUE(presenter.FrameDue(false));
  presenter.Present();
  EXPECT_NE(output.All().find("later"), std::string::npos);
}

TEST(AnsiPresenter, DrawsOnlyWhatChanged) {
  Shown shown;
  shown.console.ClearScreen();
  shown.console.PutText("hello");
  shown.presenter.Draw();
  shown.output.writes.clear();
  shown.console.MoveCursor(2, 1);
  shown.console.SetForeground(14);
  shown.console.PutChar('a');
  shown.presenter.Draw();
  ASSERT_EQ(shown.output.writes.size(), 1u);
  const std::string frame = shown.output.writes[0];
  // The sequence puts row before column, so MoveCursor(2, 1) appears as 1;2H. Foreground 14 is
  // bright yellow, 93, and background 0 is 40.
  EXPECT_NE(frame.find("\x1b[1;2H\x1b[0;93;40ma"), std::string::npos) << frame;
  EXPECT_EQ(WithoutSequences(frame), "a") << frame;
}

TEST(AnsiPresenter, MapsTheDisplaysColoursAndBlink) {
  Shown shown;
  shown.console.ClearScreen();
  shown.console.SetForeground(1);   // blue
  shown.console.SetBackground(4);   // red
  shown.console.PutChar('x');
  shown.console.SetForeground(30);  // bright yellow (14) with blink
  shown.console.SetBackground(3);   // cyan
  shown.console.PutChar('y');
  shown.presenter.Finish();
  const std::string all = shown.output.All();
  // The display and ANSI number colours differently: blue is 1 and red 4 on the display, blue 4
  // and red 1 in ANSI, hence 34 and 41.
  EXPECT_NE(all.find("\x1b[0;34;41mx"), std::string::npos);
  // 30 is 16 + 14: the 16 asks for blink, sent as 5, and 14 is bright yellow, 93. Cyan is 3 on the
  // display and 6 in ANSI, hence 46.
  EXPECT_NE(all.find("\x1b[0;93;46;5my"), std::string::npos);
}

TEST(AnsiPresenter, FlowsBelowThePromptUntilTheFirstClear) {
  Shown shown;
  shown.console.NewLine();
  shown.console.PutText("banner");
  shown.console.NewLine();
  shown.presenter.Finish();
  const std::string all = shown.output.All();
  EXPECT_EQ(all.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(all.find('H'), std::string::npos);  // no absolute positioning
  EXPECT_NE(all.find("\r\n"), std::string::npos);
  EXPECT_NE(all.find("banner"), std::string::npos);
  // The terminal's cursor ends on the line after the banner.
  EXPECT_GT(all.rfind("\r\n"), all.find("banner"));
}

TEST(AnsiPresenter, CursorVisibilityFollowsTheModelAndIsRestoredAtTheEnd) {
  Shown shown;
  shown.console.ClearScreen();
  shown.console.SetCursorShape(0x26, 7);
  shown.console.PutChar('x');
  shown.presenter.Draw();
  EXPECT_NE(shown.output.All().rfind("\x1b[?25l"), std::string::npos);
  EXPECT_EQ(shown.output.All().find("\x1b[?25h"), std::string::npos);
  shown.presenter.Finish();
  EXPECT_EQ(shown.output.All().substr(shown.output.All().size() - 6), "\x1b[?25h");
}

TEST(AnsiPresenter, LeavesOutCellsBeyondASmallerTerminal) {
  Console console;
  RecordingOutput output;
  output.columns = 40;
  output.rows = 10;
  AnsiPresenter presenter(console, output, std::chrono::hours(1));
  console.ClearScreen();
  // Q is one column past the 40 and R one row past the 10, while S sits in the last cell that
  // fits, so an error of one at either edge shows.
  console.MoveCursor(41, 1);
  console.PutChar('Q');
  console.MoveCursor(1, 11);
  console.PutChar('R');
  console.MoveCursor(40, 10);
  console.PutChar('S');
  presenter.Finish();
  const std::string all = output.All();
  EXPECT_EQ(all.find('Q'), std::string::npos);
  EXPECT_EQ(all.find('R'), std::string::npos);
  EXPECT_NE(all.find('S'), std::string::npos);
}

TEST(AnsiPresenter, WithoutColoursSetsNone) {
  Console console;
  RecordingOutput output;
  AnsiPresenter presenter(console, output, std::chrono::hours(1), false);
  console.PutText("flowing");
  console.NewLine();
  // Drawn now because ClearScreen removes "flowing" from the model; without this frame it would
  // not reach the output.
  presenter.Present();
  console.ClearScreen();
  console.SetForeground(30);  // bright yellow with blink
  console.SetBackground(4);
  console.PutText("full");
  presenter.Finish();
  const std::string all = output.All();
  std::size_t colourSettings = 0;
  for (std::size_t at = all.find("m"); at != std::string::npos; at = all.find("m", at + 1)) {
    // The texts hold no m, so an m found here ends a sequence. Only the plain reset is allowed,
    // and testing at >= 3 first keeps at - 3 from wrapping below zero.
    if (at >= 3 && all.compare(at - 3, 4, "\x1b[0m") == 0) continue;
    ++colourSettings;
  }
  EXPECT_EQ(colourSettings, 0u) << all;
  EXPECT_NE(WithoutSequences(all).find("full"), std::string::npos);
  EXPECT_NE(WithoutSequences(all).find("flowing"), std::string::npos);
}

TEST(AnsiPresenter, AfterAStopOrAResizeTheScreenIsDrawnAgain) {
  struct Case {
    const char* name;
    bool fullScreen;
    TerminalNotices notices;
    int columns;       // the terminal's width from then on
    const char* text;  // what is drawn again, blanks left out
  };
  TerminalNotices stop, continued, resized;
  stop.stopRequested = true;
  continued.continued = true;
  resized.resized = true;
  // At width 4, "first" in row 1 is cut to "firs", and "hello" from column 3 of row 2 keeps "he"
  // in columns 3 and 4, which gives "firshe".
  const Case cases[] = {
      {"stop", true, stop, 80, "firsthello"},
      {"continued", true, continued, 80, "firsthello"},
      {"resized", true, resized, 4, "firshe"},
      // Flowing: the cursor's row again from its first column, on the line the cursor is on.
      {"stop while flowing", false, stop, 80, "hello"},
      {"continued while flowing", false, continued, 80, "hello"},
      {"resized while flowing", false, resized, 4, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shown shown;
    if (c.fullScreen) {
      shown.console.ClearScreen();
      shown.console.PutText("first");
      shown.console.MoveCursor(3, 2);
    } else {
      shown.console.PutText("first");
      shown.console.NewLine();
    }
    HideCursor(shown.console);
    shown.console.PutText("hello");
    shown.presenter.Draw();
    const std::size_t before = shown.output.writes.size();
    // No cell changes between the two draws, so whatever the second one sends is due to the notice
    // and the new width.
    shown.output.notices = c.notices;
    shown.output.columns = c.columns;
    shown.presenter.Draw();
    std::string again;
    for (std::size_t k = before; k < shown.output.writes.size(); ++k) {
      again += shown.output.writes[k];
    }
    if (c.notices.stopRequested) {
      // A stop keeps a set order: one write restores attributes and cursor, then Stop is called,
      // and the redraw follows.
      ASSERT_EQ(shown.output.stopsAfterWrite, std::vector<std::size_t>{before + 1});
      EXPECT_EQ(shown.output.writes[before], "\x1b[0m\x1b[?25h");
      // That write shows the cursor, so it is cut off before the check below that the redraw does
      // not.
      again = again.substr(shown.output.writes[before].size());
    } else {
      EXPECT_TRUE(shown.output.stopsAfterWrite.empty());
    }
    std::string text = WithoutSequences(again);
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    EXPECT_EQ(text, c.text) << again;
    if (c.fullScreen) {
      // The redraw must open with reset, home and erase. Resetting first keeps an earlier
      // background colour from filling the screen on terminals that erase in the current colour.
      EXPECT_EQ(again.find("\x1b[0m\x1b[H\x1b[2J"), 0u) << again;
    } else if (*c.text != 0) {
      EXPECT_NE(again.find("\x1b[1G"), std::string::npos) << again;
    }
    // The model's hidden cursor stays hidden.
    if (!again.empty()) {
      EXPECT_NE(again.find("\x1b[?25l"), std::string::npos) << again;
    }
    EXPECT_EQ(again.find("\x1b[?25h"), std::string::npos) << again;
  }
}

}  // namespace
