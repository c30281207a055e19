#include "purge/scan.h"

#include <algorithm>
#include <cstring>

#include "purge/call_sites.h"
#include "purge/deletion.h"
#include "purge/purge_log.h"
#include "screen/coded_writer.h"
#include "text/numbers.h"
#include "userbase/pair_batch.h"
#include "userbase/walk.h"

namespace {

constexpr std::size_t kNameWidth = 30;

// The count and the user's name at the place the scan started from, for every user read: the
// count right-aligned in three columns in white, then the coded text " @007" and the first 30
// characters of the name filled up with blanks to 30 (a blank, then the name in grey on black,
// whose own codes take effect).
class ProgressLine final : public WalkWatcher {
 public:
  explicit ProgressLine(Console& console)
      : console_(console), column_(console.CursorColumn()), row_(console.CursorRow()) {}

  void Seen(const WalkedUser& user) override {
    const std::string_view name = user.name.substr(0, kNameWidth);
    if (std::memchr(name.data(), '@', name.size()) != nullptr) {
      // Codes in the name: the writer of coded texts acts on them.
      console_.MoveCursor(column_, row_);
      console_.SetForeground(15);
      console_.PutNumber(user.scannedCount, 3);
      char line[5 + kNameWidth] = {' ', '@', '0', '0', '7'};
      std::memcpy(line + 5, name.data(), name.size());
      std::memset(line + 5 + name.size(), ' ', kNameWidth - name.size());
      WriteCoded(console_, std::string_view(line, sizeof line));
      return;
    }
    console_.PutLine(column_, row_, {15, ColouredText::kKeepBackground, CountField(user), 0},
                     {7, 0, name, kNameWidth});
  }

  void ReachedEnd() override { ShowCursor(console_); }

 private:
  // The count in three columns or more, and the blank after it. The count usually goes up by
  // one from the user before, so its digits are counted up in place: they stand right-aligned
  // before the blank at the end of field_, from digitsFrom_ on.
  std::string_view CountField(const WalkedUser& user) {
    constexpr int kBlank = sizeof field_ - 1;
    if (user.scannedCount == count_ + 1 && count_ >= 0) {
      int at = kBlank - 1;
      while (field_[at] == '9') field_[at--] = '0';
      if (at < digitsFrom_) {
        field_[at] = '1';
        digitsFrom_ = at;
      } else {
        ++field_[at];
      }
    } else {
      char digits[12];
      const int count = DecimalDigits(user.scannedCount, digits);
      std::memset(field_, ' ', sizeof field_);
      digitsFrom_ = kBlank - count;
      std::memcpy(field_ + digitsFrom_, digits, static_cast<std::size_t>(count));
    }
    count_ = user.scannedCount;
    const int from = std::min(digitsFrom_, kBlank - 3);
    return std::string_view(field_ + from, static_cast<std::size_t>(sizeof field_ - from));
  }

  Console& console_;
  const uint8_t column_;
  const uint8_t row_;
  int32_t count_ = -1;  // the count whose digits are in field_
  char field_[16] = {};
  int digitsFrom_ = 0;
};

// The wait for a record that another program holds: a break asked for meanwhile is taken
// between two tries, with no lock held, and gives the wait up.
class BreakWait final : public LockWait {
 public:
  explicit BreakWait(Console& console) : console_(console) {}
  bool BetweenTries() override {
    console_.ActOnPendingBreak();
    return !console_.BreakTaken();
  }

 private:
  Console& console_;
};

RunEnd ReadFailed(Console& console) {
  console.NewLine();
  WriteCodedLine(console,
                 "@003  \xFE @007something went wrong when the userbase was read, try again!");
  console.PutText("    maybe it was accessed by another program!");
  console.NewLine();
  ShowCursor(console);
  return RunEnd::Stop(run_exit::kNotDone);
}

}  // namespace

RunEnd ScanUserBase(Console& console, RecordFile& usersFile, RecordFile& indexFile,
                    const RunState& state, PurgeLog& log, WaitClock& waitClock) {
  ProgressLine progress(console);
  BreakWait wait(console);
  PairBatch batch(usersFile, indexFile, log, waitClock, wait);
  PairDeletion deletion(log, batch);
  const WalkOutcome outcome =
      WalkUserBase(usersFile, indexFile, InactivityClock(state.todayText), state.daysThreshold,
                   progress, &deletion, console.BreakTaken());
  if (outcome.end != WalkEnd::kComplete) {
    // The records written so far on the disk before the end line; the run ends as it ends
    // whatever these answer.
    usersFile.Sync();
    indexFile.Sync();
  }
  switch (outcome.end) {
    case WalkEnd::kBroken:
      log.Ended(PurgeEnd::kBreak, outcome.totals);
      return RunEnd::Break();
    case WalkEnd::kStopped:
      return log.WriteFailed(console, deletion.LogError());
    case WalkEnd::kReadFailed:
      log.Ended(PurgeEnd::kReadFailure, outcome.totals);
      return ReadFailed(console);
    case WalkEnd::kFatal:
      log.Ended(PurgeEnd::kRuntimeError, outcome.totals, outcome.error);
      return RunEnd::Fatal(outcome.error, CallSite(outcome.step));
    case WalkEnd::kComplete:
      log.Ended(PurgeEnd::kComplete, outcome.totals);
      break;
  }
  const SummaryTexts summary = Summary(outcome.totals);
  WriteCoded(console, ShortText("@X0309@003  \xFE @007phew! ") + summary.counts);
  if (!summary.alreadyDeleted.Empty()) console.PutText(summary.alreadyDeleted);
  console.MoveCursor(1, 18);
  return RunEnd::Stop(run_exit::kDone);
}
