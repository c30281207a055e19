#include "userbase/walk.h"

#include "userbase/host_records.h"
#include "text/numbers.h"

namespace {

WalkOutcome Ended(WalkEnd end, const WalkTotals& totals) {
  WalkOutcome outcome;
  outcome.end = end;
  outcome.totals = totals;
  return outcome;
}

WalkOutcome Fatal(const WalkTotals& totals, FileStep step, int error) {
  WalkOutcome outcome = Ended(WalkEnd::kFatal, totals);
  outcome.step = step;
  outcome.error = error;
  return outcome;
}

WalkOutcome ReadFailed(const WalkTotals& totals, int32_t record, int indexRead, int userRead) {
  WalkOutcome outcome = Ended(WalkEnd::kReadFailed, totals);
  outcome.failedRecord = record;
  outcome.indexRead = indexRead;
  outcome.userRead = userRead;
  return outcome;
}

}  // namespace

WalkOutcome WalkUserBase(RecordFile& usersFile, RecordFile& indexFile, const InactivityClock& clock,
                         int16_t daysThreshold, WalkWatcher& watcher, PairRewriter* rewriter,
                         const bool& breakTaken) {
  const PairJudge judge(clock, daysThreshold);
  WalkTotals totals;
  WalkedUser user;  // every field is set again for each pair before the watcher sees it
  for (;;) {
    bool atEnd = false;
    if (int error = usersFile.AtEnd(&atEnd)) return Fatal(totals, FileStep::kUsersAtEnd, error);
    if (atEnd) break;
    if (int error = indexFile.Position(&user.recordNumber)) {
      return Fatal(totals, FileStep::kIndexPosition, error);
    }
    // The index record first, then the user record; both are tested once both were asked for.
    const int indexRead = indexFile.ReadInPlace(&user.indexBytes);
    const int userRead = usersFile.ReadInPlace(&user.userBytes);
    if (indexRead != 0 || userRead != 0) {
      return ReadFailed(totals, user.recordNumber, indexRead, userRead);
    }

    user.scannedCount = ++totals.scanned;
    user.name = UserNameAt(user.userBytes);
    user.lastCall = LastCallDateAt(user.userBytes);
    user.decision = judge.Judge(user.userBytes, user.indexBytes, &user.inactiveDays);
    if (user.decision == Decision::kAlreadyDeleted) ++totals.alreadyDeleted;
    if (user.decision == Decision::kProtected) ++totals.protectedCount;
    watcher.Seen(user);
    if (breakTaken) return Ended(WalkEnd::kBroken, totals);
    if (user.decision != Decision::kDelete) continue;
    if (rewriter == nullptr) {
      ++totals.deleted;
      continue;
    }
    const Rewritten rewritten = rewriter->Rewrite(user, judge);
    switch (rewritten.status) {
      case RewriteStatus::kWritten:
        ++totals.deleted;
        break;
      case RewriteStatus::kLeftLocked:
      case RewriteStatus::kLeftNotToDelete:
        ++totals.left;
        break;
      case RewriteStatus::kReadFailed:
        return ReadFailed(totals, user.recordNumber, rewritten.indexRead, rewritten.userRead);
      case RewriteStatus::kBroken:
        return Ended(WalkEnd::kBroken, totals);
      case RewriteStatus::kStopped:
        return Ended(WalkEnd::kStopped, totals);
      case RewriteStatus::kFatal:
        return Fatal(totals, rewritten.step, rewritten.error);
    }
  }

  watcher.ReachedEnd();
  if (int error = usersFile.Close()) return Fatal(totals, FileStep::kCloseUsers, error);
  if (int error = indexFile.Close()) return Fatal(totals, FileStep::kCloseIndex, error);
  return Ended(WalkEnd::kComplete, totals);
}

SummaryTexts Summary(const WalkTotals& totals) {
  SummaryTexts texts;
  texts.counts = IntText(totals.scanned) + " users scanned, and " + IntText(totals.deleted) +
                 " deleted";
  if (totals.alreadyDeleted > 0) {
    texts.alreadyDeleted = ShortText(", but ") + IntText(totals.alreadyDeleted) +
                           " was already deleted!";
  }
  return texts;
}
