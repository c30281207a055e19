/*
 * Reads the user file and the index file in step, one pair of records at a time, and classes each
 * user by inactivity and deletion flag. Each pair goes to the watcher first and then, when due for
 * deletion, to the rewriter if there is one. The running totals are copied into the outcome at
 * every exit, so a stopped walk still reports the counts it reached.
 */
#include "purge/walk.h"

#include "hostfiles/host_records.h"
#include "text/numbers.h"

namespace {

WalkOutcome Fatal(const WalkTotals& totals, FileStep step, int error) {
  WalkOutcome outcome;
  outcome.end = WalkEnd::kFatal;
  outcome.totals = totals;
  outcome.step = step;
  outcome.error = error;
  return outcome;
}

}  // namespace

WalkOutcome WalkUserBase(RecordFile& usersFile, RecordFile& indexFile, const InactivityClock& clock,
                         int16_t daysThreshold, WalkWatcher& watcher, PairRewriter* rewriter) {
  WalkTotals totals;
  for (;;) {
    bool atEnd = false;
    if (int error = usersFile.AtEnd(&atEnd)) return Fatal(totals, FileStep::kUsersAtEnd, error);
    if (atEnd) break;
    WalkedUser user;
    if (int error = indexFile.Position(&user.recordNumber)) {
      return Fatal(totals, FileStep::kIndexPosition, error);
    }
    // The index record first, then the user record; both are tested once both were asked for.
    const int indexRead = indexFile.ReadInPlace(&user.indexBytes);
    const int userRead = usersFile.ReadInPlace(&user.userBytes);
    // A pair with a failed read is not counted as scanned, and both results are kept so the caller
    // can tell which file failed.
    if (indexRead != 0 || userRead != 0) {
      WalkOutcome outcome;
      outcome.end = WalkEnd::kReadFailed;
      outcome.totals = totals;
      outcome.failedRecord = user.recordNumber;
      outcome.indexRead = indexRead;
      outcome.userRead = userRead;
      return outcome;
    }

    user.scannedCount = ++totals.scanned;
    user.name = UserNameAt(user.userBytes);
    user.lastCall = LastCallDateAt(user.userBytes);
    user.inactiveDays = clock.DaysSince(user.lastCall);
    user.decision = Decide(user.inactiveDays, daysThreshold, DeletedFlagAt(user.indexBytes));
    if (user.decision == Decision::kAlreadyDeleted) ++totals.alreadyDeleted;
    if (user.decision == Decision::kProtected) ++totals.protectedCount;
    watcher.Seen(user);
    if (user.decision != Decision::kDelete) continue;
    // Without a rewriter no record is rewritten here, yet the user still counts as deleted.
    if (rewriter != nullptr) {
      const Rewritten rewritten = rewriter->Rewrite(usersFile, indexFile, user);
      if (rewritten.fatal) return Fatal(totals, rewritten.step, rewritten.error);
    }
    ++totals.deleted;
  }

  watcher.ReachedEnd();
  // Closing comes after the watcher hears of the end, so a failure here still turns a full walk
  // into a fatal outcome.
  if (int error = usersFile.Close()) return Fatal(totals, FileStep::kCloseUsers, error);
  if (int error = indexFile.Close()) return Fatal(totals, FileStep::kCloseIndex, error);
  WalkOutcome outcome;
  outcome.totals = totals;
  return outcome;
}

SummaryTexts Summary(const WalkTotals& totals) {
  SummaryTexts texts;
  texts.counts = IntText(totals.scanned) + " users scanned, and " + IntText(totals.deleted) +
                 " deleted";
  // With a count of zero the second text keeps its initial value.
  if (totals.alreadyDeleted > 0) {
    texts.alreadyDeleted = ShortText(", but ") + IntText(totals.alreadyDeleted) +
                           " was already deleted!";
  }
  return texts;
}
