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

// The name of a user whose user record could not be read.
constexpr std::string_view kNoName = "";

bool ReadOrLocked(int status) {
  return status == file_error::kNone || status == file_error::kLockViolation;
}

enum class LockedRead { kRead, kStayedLocked, kBroken, kFailed };

// The pair at `user`'s record after a read of it was refused for another program's lock: the
// file that refused is read again, with no seek, while the wait allows. kRead once both records
// are read; kStayedLocked when the wait is over and a record is still refused (the files stay at
// the pair); kFailed for any other answer of a read.
LockedRead ReadThroughLock(RecordFile& usersFile, RecordFile& indexFile, WalkedUser& user,
                           int* indexRead, int* userRead, WaitClock& clock, LockWait& wait,
                           WalkWatcher& watcher) {
  if (!ReadOrLocked(*indexRead) || !ReadOrLocked(*userRead)) return LockedRead::kFailed;
  user.name = *userRead == file_error::kNone ? UserNameAt(user.userBytes) : kNoName;
  user.nothingLocked = true;  // the batch was written before the wait
  watcher.Waiting(user);
  RecordWait waiting(clock, wait);
  while (*indexRead != file_error::kNone || *userRead != file_error::kNone) {
    if (!waiting.Again()) {
      return waiting.Broken() ? LockedRead::kBroken : LockedRead::kStayedLocked;
    }
    if (*indexRead != file_error::kNone) *indexRead = indexFile.ReadInPlace(&user.indexBytes);
    if (*userRead != file_error::kNone) *userRead = usersFile.ReadInPlace(&user.userBytes);
    if (!ReadOrLocked(*indexRead) || !ReadOrLocked(*userRead)) return LockedRead::kFailed;
  }
  return LockedRead::kRead;
}

// The pairs of a batch that its writes left after all, in the totals.
void CountSettled(WalkTotals* totals, const Rewritten& settled) {
  totals->deleted -= settled.unwritten + settled.leftLocked;
  totals->left += settled.leftLocked;
  totals->leftLocked += settled.leftLocked;
}

// A rewriter's batch that could not be written: the walk's read failure when a record was no
// longer there whole, its stop for the rewriter's reason, else its fatal end.
WalkOutcome Unsettled(WalkTotals totals, const Rewritten& settled, int32_t record) {
  CountSettled(&totals, settled);
  if (settled.status == RewriteStatus::kReadFailed) {
    return ReadFailed(totals, settled.record >= 0 ? settled.record : record, settled.indexRead,
                      settled.userRead);
  }
  if (settled.status == RewriteStatus::kStopped) return Ended(WalkEnd::kStopped, totals);
  return Fatal(totals, settled.step, settled.error);
}

// The batch due written: false with `*ended` the walk's end when that failed.
bool SettleDue(PairRewriter* rewriter, bool onlyWhenDue, WalkTotals* totals, WalkOutcome* ended) {
  if (rewriter == nullptr) return true;
  const Rewritten settled = rewriter->Settle(onlyWhenDue);
  if (settled.status != RewriteStatus::kWritten) {
    *ended = Unsettled(*totals, settled, -1);
    return false;
  }
  CountSettled(totals, settled);
  return true;
}

// A rewriting walk's end: the pairs the rewriter still holds written (a failure there is the
// walk's end unless it ended by a failure already).
WalkOutcome Settled(WalkOutcome outcome, PairRewriter* rewriter) {
  if (rewriter == nullptr) return outcome;
  const Rewritten settled = rewriter->Settle(false);
  if (settled.status == RewriteStatus::kWritten) {
    CountSettled(&outcome.totals, settled);
    return outcome;
  }
  // A failure of its own, or a stop for the caller's reason, stays the walk's end.
  if (outcome.end == WalkEnd::kFatal || outcome.end == WalkEnd::kStopped ||
      (outcome.end == WalkEnd::kReadFailed && settled.status == RewriteStatus::kReadFailed)) {
    CountSettled(&outcome.totals, settled);
    return outcome;
  }
  return Unsettled(outcome.totals, settled, -1);
}

}  // namespace

Decision PairJudge::Kept(int32_t recordNumber, const uint8_t* userBytes, Decision decision) const {
  // Every user is matched against the list, so that a WHO in no record can be told.
  const bool kept = keep_->Keeps(recordNumber, UserNameAt(userBytes));
  return kept && decision == Decision::kDelete ? Decision::kKeptByOption : decision;
}

WalkOutcome WalkUserBase(RecordFile& usersFile, RecordFile& indexFile, const InactivityClock& clock,
                         int16_t daysThreshold, WalkWatcher& watcher, PairRewriter* rewriter,
                         const bool& breakTaken, WaitClock& waitClock, LockWait& wait,
                         KeepList* keep) {
  // An empty list keeps nobody and has no word to match: no user is looked up in it.
  if (keep != nullptr && keep->Empty()) keep = nullptr;
  const PairJudge judge(clock, daysThreshold, keep);
  WalkTotals totals;
  // From the first record, wherever the files stand (a recovery before the walk moves them).
  if (int error = usersFile.Seek(0)) return Fatal(totals, FileStep::kSeekUser, error);
  if (int error = indexFile.Seek(0)) return Fatal(totals, FileStep::kSeekIndex, error);
  WalkedUser user;  // every field is set again for each pair before the watcher sees it
  for (;;) {
    bool atEnd = false;
    if (int error = usersFile.AtEnd(&atEnd)) {
      return Settled(Fatal(totals, FileStep::kUsersAtEnd, error), rewriter);
    }
    if (atEnd) break;
    if (int error = indexFile.Position(&user.recordNumber)) {
      return Settled(Fatal(totals, FileStep::kIndexPosition, error), rewriter);
    }
    // The index record first, then the user record; both are tested once both were asked for.
    int indexRead = indexFile.ReadInPlace(&user.indexBytes);
    int userRead = usersFile.ReadInPlace(&user.userBytes);
    user.scannedCount = totals.scanned + 1;
    if (indexRead == file_error::kLockViolation || userRead == file_error::kLockViolation) {
      // No lock of a batch is held while a record is waited for: the batch is written first,
      // and the pair read again (what was read of it is gone with the batch's file operations).
      if (rewriter != nullptr && rewriter->Holding()) {
        WalkOutcome ended;
        if (!SettleDue(rewriter, false, &totals, &ended)) return ended;
        user.nothingLocked = true;
        if (int error = indexFile.Seek(user.recordNumber)) {
          return Fatal(totals, FileStep::kSeekIndex, error);
        }
        if (int error = usersFile.Seek(user.recordNumber)) {
          return Fatal(totals, FileStep::kSeekUser, error);
        }
        indexRead = indexFile.ReadInPlace(&user.indexBytes);
        userRead = usersFile.ReadInPlace(&user.userBytes);
      }
      if (indexRead == file_error::kLockViolation || userRead == file_error::kLockViolation) {
        switch (ReadThroughLock(usersFile, indexFile, user, &indexRead, &userRead, waitClock, wait,
                                watcher)) {
          case LockedRead::kRead: break;
          case LockedRead::kFailed: break;  // told below
          case LockedRead::kBroken: return Ended(WalkEnd::kBroken, totals);
          case LockedRead::kStayedLocked: {
            ++totals.scanned;
            user.decision = Decision::kLocked;
            user.lastCall = {};
            user.inactiveDays = 0;
            if (userRead != file_error::kNone) user.name = kNoName;
            // A keep word for this record (or for its name, when that was read) names a user in
            // the base, though the pair could not be judged.
            if (keep != nullptr) keep->Keeps(user.recordNumber, user.name);
            user.indexBytes = nullptr;
            user.userBytes = nullptr;
            watcher.Seen(user);
            if (breakTaken) return Ended(WalkEnd::kBroken, totals);
            if (rewriter != nullptr &&
                rewriter->LeftUnread(user).status == RewriteStatus::kStopped) {
              return Ended(WalkEnd::kStopped, totals);
            }
            ++totals.left;
            ++totals.leftLocked;
            // Past the pair on both files: the next read ahead starts whole at the next record.
            if (int error = usersFile.Seek(user.recordNumber + 1)) {
              return Fatal(totals, FileStep::kSeekUser, error);
            }
            if (int error = indexFile.Seek(user.recordNumber + 1)) {
              return Fatal(totals, FileStep::kSeekIndex, error);
            }
            continue;
          }
        }
      }
    }
    if (indexRead != 0 || userRead != 0) {
      return Settled(ReadFailed(totals, user.recordNumber, indexRead, userRead), rewriter);
    }

    ++totals.scanned;
    user.name = UserNameAt(user.userBytes);
    user.lastCall = LastCallDateAt(user.userBytes);
    user.decision =
        judge.Judge(user.recordNumber, user.userBytes, user.indexBytes, &user.inactiveDays);
    if (user.decision == Decision::kAlreadyDeleted) ++totals.alreadyDeleted;
    if (user.decision == Decision::kProtected) ++totals.protectedCount;
    if (user.decision == Decision::kKeptByOption) ++totals.keptByOption;
    if (user.inactiveDays < -1) ++totals.calledAfterToday;
    watcher.Seen(user);
    if (breakTaken) return Settled(Ended(WalkEnd::kBroken, totals), rewriter);
    // The rewriter holds pairs: user.nothingLocked follows its Holding().
    if (!user.nothingLocked) {
      WalkOutcome ended;
      if (!SettleDue(rewriter, true, &totals, &ended)) return ended;
      user.nothingLocked = !rewriter->Holding();
      if (user.nothingLocked) {
        watcher.NothingLocked();
        if (breakTaken) return Ended(WalkEnd::kBroken, totals);
      }
    }
    if (user.decision != Decision::kDelete) continue;
    if (rewriter == nullptr) {
      ++totals.deleted;
      continue;
    }
    const Rewritten rewritten = rewriter->Rewrite(user, judge);
    // What the watcher is told with the next user: it changes only here and where a batch is
    // written, so that a walk that deletes nothing pays nothing for it.
    user.nothingLocked = !rewriter->Holding();
    switch (rewritten.status) {
      case RewriteStatus::kWritten:
        ++totals.deleted;
        break;
      case RewriteStatus::kLeftLocked:
        ++totals.leftLocked;
        ++totals.left;
        break;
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
    totals = settled.totals;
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
  if (totals.left > 0) texts.left = ShortText(", ") + IntText(totals.left) + " left in use";
  return texts;
}
