// The scan's progress line: the count and the name of every user read, at the place the scan
// started from.
#pragma once

#include <cstdint>
#include <string_view>

#include "screen/console.h"
#include "userbase/break_wait.h"
#include "userbase/walk.h"

// The count and the user's name at the place the scan started from, for every user read: the
// count right-aligned in three columns in white, then the coded text " @007" (a blank, then grey
// on black) and the first 30 characters of the name filled up with blanks to 30, written as a
// name (WriteName): its colour codes take effect, nothing in it moves the cursor or rings.
//
// Only the count and the name's characters are kept for each user: the line owed is written into
// the console's model, as one output operation, when it is to be seen (a frame, a wait, the end, a
// break) or when a line that does not cover it comes. A name with an "@" in it (a colour code
// changes the colours after it, and leaves cells of the line before unwritten) is written at once.
// The display is asked for a frame only where the walk says that no record is locked.
class ProgressLine final : public WalkWatcher, public WaitWatcher {
 public:
  static constexpr std::size_t kNameWidth = 30;

  explicit ProgressLine(Console& console);
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void Seen(const WalkedUser& user) override;
  void NothingLocked() override { PresentIfDue(true); }
  // The user whose record another program holds, shown before the wait for it (and by it).
  void Waiting(const WalkedUser& user) override { Seen(user); }
  void ReachedEnd() override {
    Show();
    ShowCursor(console_);
  }
  // Between two tries for a record, with no record lock held: the line of the user waited for
  // into the model, a break asked for meanwhile taken (it gives the wait up), and a frame of the
  // display when one is due, following a resize or a continue and taking a stop request.
  void BetweenTries() override {
    Show();
    console_.ActOnPendingBreak();
    PresentIfDue(true);
  }

  // The line owed, into the console's model; nothing when there is none.
  void Show();
  // A frame of the display, with the line owed in it, when one is due (Presenter::FrameDue):
  // only where no record is locked.
  void PresentIfDue(bool readClock) {
    if (!console_.FrameDue(readClock)) return;
    Show();
    console_.Present();
  }

 private:
  void WriteLine();

  Console& console_;
  const uint8_t column_;
  const uint8_t row_;
  // The counts whose line stays on the row short of its last column, so that the cursor stays
  // on the row: below 10 to the power of the room left for the count's digits (0: none).
  int64_t countsWithinRow_ = 0;
  int32_t count_ = 0;
  // The name's first 30 characters, filled up with blanks, of the line owed (or last written)
  // and of the one before: each user's name is copied (and tested) into the other, before the
  // line owed is written.
  char shown_[2][kNameWidth] = {};
  int owedName_ = 0;             // which of the two belongs to count_
  bool owed_ = false;            // the line of count_ and its name is not in the model yet
  bool lastPlain_ = false;       // the last line seen had a plain name
  // The console's count of changes right after this line last went into the model: while it
  // stands, nothing else came to the console, and the next line covers this one.
  uint64_t afterLine_ = ~uint64_t{0};
};

// The first 30 characters of a name filled up with blanks to 30, eight characters at a time, and
// whether they can all be taken as written as they are, each filling one cell: no "@", which may
// start a colour code (an "@" that starts none is rare enough in a name to be written at once all
// the same). Each character is looked at once, as it is copied.
bool ShowName(std::string_view name, char (&shown)[ProgressLine::kNameWidth]);
