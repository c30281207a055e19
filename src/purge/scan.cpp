#include "purge/scan.h"

#include "purge/call_sites.h"
#include "purge/progress_line.h"
#include "purge/purge_log.h"
#include "userbase/rewrite.h"
#include "userbase/walk.h"
#include "screen/coded_writer.h"

namespace {

// The scan's side of each rewrite: a break that came while a record was waited for is acted on
// between two tries, with no lock held.
class ScanRewriteOwner final : public RewriteOwner {
 public:
  explicit ScanRewriteOwner(Console& console) : console_(console) {}
  void BetweenTries() override { console_.ActOnPendingBreak(); }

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
                    RunState& state, PurgeLog& log, WaitClock& waitClock) {
  ProgressLine progress(console);
  ScanRewriteOwner owner(console);
  LoggingOwner loggingOwner(log, owner);
  MarkPairDeleted rewrite(loggingOwner, waitClock);
  LoggingWalk logged(log, progress, rewrite);
  const WalkOutcome outcome = WalkUserBase(usersFile, indexFile, InactivityClock(state.todayText),
                                           state.daysThreshold, logged, &logged);
  state.alreadyDeletedCount += outcome.totals.alreadyDeleted;
  switch (outcome.end) {
    case WalkEnd::kReadFailed:
      log.Ended(PurgeEnd::kReadFailure, outcome.totals);
      return ReadFailed(console);
    case WalkEnd::kFatal:
      if (outcome.step == FileStep::kWriteLog) return log.WriteFailed(console, outcome.error);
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

RunEnd ScanUserBase(Console& console, RecordFile& usersFile, RecordFile& indexFile,
                    RunState& state, WaitClock& waitClock) {
  PurgeLog none;
  return ScanUserBase(console, usersFile, indexFile, state, none, waitClock);
}
