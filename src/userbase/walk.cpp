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

// A rewriter's batch that could not be written: the walk's read failure when a record was no
// longer there whole, else its fatal end.
WalkOutcome Unsettled(WalkTotals totals, const Rewritten& settled, int32_t record) {
  totals.deleted -= settled.unwritten;
  if (settled.status == RewriteStatus::kReadFailed) {
    return ReadFailed(totals, settled.record >= 0 ? settled.record : record, settled.indexRead,
                      settled.userRead);
  }
  return Fatal(totals, settled.step, settled.error);
}

// A rewriting walk's end: the pairs the rewriter still holds written (a failure there is the
// walk's end unless it ended by a failure already).
WalkOutcome Settled(WalkOutcome outcome, PairRewriter* rewriter) {
  if (rewriter == nullptr) return outcome;
  const Rewritten settled = rewriter->Settle(false);
  if (settled.status == RewriteStatus::kWritten) return outcome;
  // A failure of its own, or a stop for the caller's reason, stays the walk's end.
  if (outcome.end == WalkEnd::kFatal || outcome.end == WalkEnd::kStopped ||
      (outcome.end == WalkEnd::kReadFailed && settled.status == RewriteStatus::kReadFailed)) {
    outcome.totals.deleted -= settled.unwritten;
    return outcome;
  }
  return Unsettled(outcome.totals, settled, -1);
}

}  // namespace

Decision PairJudge::Judge(const uint8_t* userBytes, const uint8_t* indexBytes,
                          int16_t* inactiveDays) const {
  *inactiveDays = clock_.DaysSince(LastCallDateAt(userBytes));
  return Decide(*inactiveDays, daysThreshold_, DeletedFlagAt(indexBytes));
}

WalkOutcome WalkUserBase(RecordFile& usersFile, RecordFile& indexFile, const InactivityClock& clock,
                         int16_t daysThreshold, WalkWatcher& watcher, PairRewriter* rewriter,
                         const bool& breakTaken) {
  const PairJudge judge(clock, daysThreshold);
  WalkTotals totals;
  for (;;) {
    bool atEnd = false;
    if (int error = usersFile.AtEnd(&atEnd)) {
      return Settled(Fatal(totals, FileStep::kUsersAtEnd, error), rewriter);
    }
    if (atEnd) break;
    WalkedUser user;
    if (int error = indexFile.Position(&user.recordNumber)) {
      return Settled(Fatal(totals, FileStep::kIndexPosition, error), rewriter);
    }
    // The index record first, then the user record; both are tested once both were asked for.
    const int indexRead = indexFile.ReadInPlace(&user.indexBytes);
    const int userRead = usersFile.ReadInPlace(&user.userBytes);
    if (indexRead != 0 || userRead != 0) {
      return Settled(ReadFailed(totals, user.recordNumber, indexRead, userRead), rewriter);
    }

    user.scannedCount = ++totals.scanned;
    user.name = UserNameAt(user.userBytes);
    user.lastCall = LastCallDateAt(user.userBytes);
    user.decision = judge.Judge(user.userBytes, user.indexBytes, &user.inactiveDays);
    if (user.decision == Decision::kAlreadyDeleted) ++totals.alreadyDeleted;
    if (user.decision == Decision::kProtected) ++totals.protectedCount;
    watcher.Seen(user);
    if (breakTaken) return Settled(Ended(WalkEnd::kBroken, totals), rewriter);
    if (rewriter != nullptr) {
      const Rewritten settled = rewriter->Settle(true);
      if (settled.status != RewriteStatus::kWritten) return Unsettled(totals, settled, -1);
    }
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
        return Settled(Unsettled(totals, rewritten, user.recordNumber), rewriter);
      case RewriteStatus::kBroken:
        return Settled(Ended(WalkEnd::kBroken, totals), rewriter);
      case RewriteStatus::kStopped:
        return Settled(Ended(WalkEnd::kStopped, totals), rewriter);
      case RewriteStatus::kFatal:
        return Settled(Unsettled(totals, rewritten, user.recordNumber), rewriter);
    }
  }

  if (rewriter != nullptr) {
    const WalkOutcome settled = Settled(Ended(WalkEnd::kComplete, totals), rewriter);
    if (settled.end != WalkEnd::kComplete) return settled;
    // A walk that wrote no pair has nothing to put on the disk.
    if (totals.deleted > 0) {
      if (int error = usersFile.Sync()) return Fatal(totals, FileStep::kSyncUsers, error);
      if (int error = indexFile.Sync()) return Fatal(totals, FileStep::kSyncIndex, error);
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
