#include "purge/scan.h"

#include <string>

#include "purge/call_sites.h"
#include "purge/deletion.h"
#include "purge/progress_line.h"
#include "purge/purge_log.h"
#include "screen/coded_writer.h"
#include "text/numbers.h"
#include "userbase/pair_transaction.h"
#include "userbase/walk.h"

namespace {

// The wait for a record that another program holds: the screen is shown as it stands (the user
// waited for on the progress line) and follows a resize or a continue, and a break asked for
// meanwhile is taken between two tries, with no lock held, and gives the wait up.
class BreakWait final : public LockWait {
 public:
  explicit BreakWait(Console& console) : console_(console) {}
  bool BetweenTries() override {
    console_.Waiting();
    return !console_.BreakTaken();
  }

 private:
  Console& console_;
};

// The plain line names the record and the counts the scan had reached.
RunEnd ReadFailed(Console& console, const WalkOutcome& outcome) {
  const ShortText line = "something went wrong when the userbase was read, try again!";
  console.NewLine();
  WriteCodedLine(console, ShortText("@003  \xFE @007") + line);
  console.PutText("    maybe it was accessed by another program!");
  console.NewLine();
  ShowCursor(console);
  return RunEnd::Stop(run_exit::kNotDone,
                      "something went wrong when the userbase was read at record " +
                          std::to_string(outcome.failedRecord) + ", after " +
                          std::to_string(outcome.totals.scanned) + " scanned, " +
                          std::to_string(outcome.totals.deleted) + " deleted");
}

}  // namespace

RunEnd ScanUserBase(Console& console, RecordFile& usersFile, RecordFile& indexFile,
                    const RunState& state, PurgeLog& log, WaitClock& waitClock) {
  ProgressLine progress(console);
  BreakWait wait(console);
  PairTransaction transaction(usersFile, indexFile, waitClock, wait);
  PairDeletion deletion(log, transaction);
  const WalkOutcome outcome =
      WalkUserBase(usersFile, indexFile, InactivityClock(state.todayText), state.daysThreshold,
                   progress, &deletion, console.BreakTaken(), waitClock, wait);
  switch (outcome.end) {
    case WalkEnd::kBroken:
      log.Ended(PurgeEnd::kBreak, outcome.totals);
      return RunEnd::Break();
    case WalkEnd::kStopped:
      return log.WriteFailed(console, deletion.LogError());
    case WalkEnd::kReadFailed:
      log.Ended(PurgeEnd::kReadFailure, outcome.totals);
      return ReadFailed(console, outcome);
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
