#include "userbase/walk.h"

#include <algorithm>

#include "userbase/host_records.h"
#include "text/numbers.h"

namespace {

WalkResult Ended(StepOutcome outcome, const WalkTotals& totals) {
  return WalkResult{outcome, totals};
}

WalkResult Ended(StepEnd end, const WalkTotals& totals) {
  return Ended(StepOutcome::Ended(end), totals);
}

WalkResult Fatal(const WalkTotals& totals, FileStep step, int error) {
  return Ended(StepOutcome::Failed(step, error), totals);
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
void CountSettled(WalkTotals* totals, const RewriteAnswer& settled) {
  totals->deleted -= settled.unwritten + settled.leftLocked;
  totals->left += settled.leftLocked;
  totals->leftLocked += settled.leftLocked;
}

// A rewriting walk's end: the pairs the rewriter still holds written. A failure there is the
// walk's end, unless the walk ended by a failure of its own or a stop for the caller's reason
// already (or by a read failure, and the writes found a record gone too).
WalkResult Settled(WalkResult walked, PairRewriter* rewriter) {
  if (rewriter == nullptr) return walked;
  const RewriteAnswer settled = rewriter->Settle(false);
  CountSettled(&walked.totals, settled);
  const StepOutcome& ended = walked.outcome;
  const bool endStands =
      settled.outcome.Is(StepEnd::kDone) || ended.Is(StepEnd::kFailed) ||
      ended.Is(StepEnd::kStopped) ||
      (ended.Is(StepEnd::kReadFailed) && settled.outcome.Is(StepEnd::kReadFailed));
  if (!endStands) walked.outcome = settled.outcome;
  return walked;
}

}  // namespace

Decision PairJudge::Kept(int32_t recordNumber, const uint8_t* userBytes, Decision decision) const {
  // Every user is matched against the list, so that a WHO in no record can be told.
  const bool kept = keep_->Keeps(recordNumber, UserNameAt(userBytes));
  return kept && decision == Decision::kDelete ? Decision::kKeptByOption : decision;
}

namespace {

// One walk over a user base: the files, what it hands each user to, the counts so far and the
// user in hand.
class Walk {
 public:
  Walk(RecordFile& usersFile, RecordFile& indexFile, const PairJudge& judge,
       WalkWatcher& watcher, PairRewriter* rewriter, const bool& breakTaken,
       WaitClock& waitClock, LockWait& wait, KeepList* keep)
      : usersFile_(usersFile), indexFile_(indexFile), judge_(judge), watcher_(watcher),
        rewriter_(rewriter), breakTaken_(breakTaken), waitClock_(waitClock), wait_(wait),
        keep_(keep) {}

  WalkResult Run(WalkFiles atEnd);

 private:
  // Each step answers false with `*ended` the walk's end when the walk ends there.
  bool WalkReadAhead(bool* walked, WalkResult* ended);
  bool WalkNextPair(bool* atEnd, WalkResult* ended);
  bool ReadThroughLocks(int* indexRead, int* userRead, bool* left, WalkResult* ended);
  bool LeaveLocked(int userRead, WalkResult* ended);
  // Pairs in a row, seen in place: `justRead` for the one pair just read from the files.
  struct Pairs {
    int32_t first;
    const uint8_t* users;
    const uint8_t* index;
    int32_t count;
    bool justRead;
  };
  bool WalkPairs(const Pairs& pairs, int32_t* walked, WalkResult* ended);
  bool AfterShown(WalkResult* ended);
  bool RewriteUser(WalkResult* ended);
  // The rewriter's batch written (only when due, with `onlyWhenDue`): false with `*ended` the
  // walk's end when that failed.
  bool SettleDue(bool onlyWhenDue, WalkResult* ended);
  bool SeekBoth(int32_t record, WalkResult* ended);
  WalkResult Finish(WalkFiles atEnd);

  RecordFile& usersFile_;
  RecordFile& indexFile_;
  const PairJudge& judge_;
  WalkWatcher& watcher_;
  PairRewriter* rewriter_;
  const bool& breakTaken_;
  WaitClock& waitClock_;
  LockWait& wait_;
  KeepList* keep_;
  WalkTotals totals_;
  // The rewriter's last answer: pairs wait in its batch, their locks held.
  bool holding_ = false;
  WalkedUser user_;  // every field is set again for each pair before the watcher sees it
};

WalkResult Walk::Run(WalkFiles atEnd) {
  // From the first record, wherever the files stand (a recovery before the walk moves them).
  if (int error = usersFile_.Seek(0)) return Fatal(totals_, FileStep::kSeekUser, error);
  if (int error = indexFile_.Seek(0)) return Fatal(totals_, FileStep::kSeekIndex, error);
  WalkResult ended;
  for (;;) {
    bool walked = false;
    if (!WalkReadAhead(&walked, &ended)) return ended;
    if (walked) continue;
    bool reachedEnd = false;
    if (!WalkNextPair(&reachedEnd, &ended)) return ended;
    if (reachedEnd) break;
  }
  return Finish(atEnd);
}

// The pairs that both files have read ahead already, walked in place with no file operation
// between them, while the rewriter holds no pair: so the walk asks the files nothing for each
// user that it only judges and shows. `*walked` is false when there were none.
bool Walk::WalkReadAhead(bool* walked, WalkResult* ended) {
  *walked = false;
  if (holding_) return true;
  int32_t first = 0;
  int32_t indexFirst = 0;
  const uint8_t* users = nullptr;
  const uint8_t* index = nullptr;
  int32_t usersAhead = 0;
  int32_t indexAhead = 0;
  // Any failure to look is left to the reads of the pair, which tell it.
  if (usersFile_.SeeAhead(&first, &users, &usersAhead) != file_error::kNone ||
      indexFile_.SeeAhead(&indexFirst, &index, &indexAhead) != file_error::kNone ||
      first != indexFirst) {
    return true;
  }
  const int32_t count = std::min(usersAhead, indexAhead);
  if (count == 0) return true;
  user_.nothingLocked = true;
  int32_t walkedCount = 0;
  if (!WalkPairs({first, users, index, count, false}, &walkedCount, ended)) return false;
  *walked = walkedCount > 0;
  return walkedCount == 0 || SeekBoth(first + walkedCount, ended);
}

// Each pair of `pairs` judged, counted and shown, and for the pair just read, rewritten; the
// pairs read ahead end before a user to be rewritten (the files are then left at its pair, which
// is read, from what was read ahead, and rewritten as any other). `*walked` counts the pairs
// shown. One road for every user, whichever way its pair was read.
bool Walk::WalkPairs(const Pairs& pairs, int32_t* walked, WalkResult* ended) {
  for (int32_t k = 0; k < pairs.count; ++k) {
    user_.recordNumber = pairs.first + k;
    user_.userBytes = pairs.users + static_cast<std::size_t>(k) * UserRecord::kSize;
    user_.indexBytes = pairs.index + static_cast<std::size_t>(k) * UserIndexRecord::kSize;
    user_.name = UserNameAt(user_.userBytes);
    user_.lastCall = LastCallDateAt(user_.userBytes);
    user_.decision =
        judge_.Judge(user_.recordNumber, user_.userBytes, user_.indexBytes, &user_.inactiveDays);
    if (!pairs.justRead && rewriter_ != nullptr && user_.decision == Decision::kDelete) break;
    ++totals_.scanned;
    user_.scannedCount = totals_.scanned;
    if (user_.decision == Decision::kAlreadyDeleted) ++totals_.alreadyDeleted;
    if (user_.decision == Decision::kProtected) ++totals_.protectedCount;
    if (user_.decision == Decision::kKeptByOption) ++totals_.keptByOption;
    if (user_.inactiveDays < -1) ++totals_.calledAfterToday;
    watcher_.Seen(user_);
    ++*walked;
    if (breakTaken_) {
      *ended = Settled(Ended(StepEnd::kBroken, totals_), rewriter_);
      return false;
    }
    if (pairs.justRead) return AfterShown(ended);
    if (user_.decision == Decision::kDelete) ++totals_.deleted;
  }
  return true;
}

bool Walk::SeekBoth(int32_t record, WalkResult* ended) {
  if (int error = usersFile_.Seek(record)) {
    *ended = Fatal(totals_, FileStep::kSeekUser, error);
    return false;
  }
  if (int error = indexFile_.Seek(record)) {
    *ended = Fatal(totals_, FileStep::kSeekIndex, error);
    return false;
  }
  return true;
}

// The next pair read from the files, one record of each, the read ahead filled as needed and a
// record that another program holds waited for; then judged, shown and rewritten.
bool Walk::WalkNextPair(bool* atEnd, WalkResult* ended) {
  if (int error = usersFile_.AtEnd(atEnd)) {
    *ended = Settled(Fatal(totals_, FileStep::kUsersAtEnd, error), rewriter_);
    return false;
  }
  if (*atEnd) return true;
  if (int error = indexFile_.Position(&user_.recordNumber)) {
    *ended = Settled(Fatal(totals_, FileStep::kIndexPosition, error), rewriter_);
    return false;
  }
  // The index record first, then the user record; both are tested once both were asked for.
  int indexRead = indexFile_.ReadInPlace(&user_.indexBytes);
  int userRead = usersFile_.ReadInPlace(&user_.userBytes);
  if (indexRead == file_error::kLockViolation || userRead == file_error::kLockViolation) {
    bool left = false;
    if (!ReadThroughLocks(&indexRead, &userRead, &left, ended)) return false;
    if (left) return true;
  }
  if (indexRead != 0 || userRead != 0) {
    const StepOutcome failed = StepOutcome::ReadFailed(user_.recordNumber, indexRead, userRead);
    *ended = Settled(Ended(failed, totals_), rewriter_);
    return false;
  }
  int32_t walked = 0;
  return WalkPairs({user_.recordNumber, user_.userBytes, user_.indexBytes, 1, true}, &walked,
                   ended);
}

// The pair just read and shown: the batch written when it is due, then the user's rewrite.
bool Walk::AfterShown(WalkResult* ended) {
  if (holding_) {
    if (!SettleDue(true, ended)) return false;
    user_.nothingLocked = !holding_;
    if (user_.nothingLocked) {
      watcher_.NothingLocked();
      if (breakTaken_) {
        *ended = Ended(StepEnd::kBroken, totals_);
        return false;
      }
    }
  }
  if (user_.decision != Decision::kDelete) return true;
  if (rewriter_ == nullptr) {
    ++totals_.deleted;
    return true;
  }
  return RewriteUser(ended);
}

bool Walk::SettleDue(bool onlyWhenDue, WalkResult* ended) {
  const RewriteAnswer settled = rewriter_->Settle(onlyWhenDue);
  holding_ = settled.holding;
  CountSettled(&totals_, settled);
  if (settled.outcome.Is(StepEnd::kDone)) return true;
  *ended = Ended(settled.outcome, totals_);
  return false;
}

// A read of the pair refused for another program's lock: the batch is written first (no lock of
// a batch is held while a record is waited for) and the pair read again (what was read of it is
// gone with the batch's file operations), then waited for. `*left` when the pair stayed locked
// and was left.
bool Walk::ReadThroughLocks(int* indexRead, int* userRead, bool* left, WalkResult* ended) {
  if (holding_) {
    if (!SettleDue(false, ended)) return false;
    user_.nothingLocked = true;
    if (!SeekBoth(user_.recordNumber, ended)) return false;
    *indexRead = indexFile_.ReadInPlace(&user_.indexBytes);
    *userRead = usersFile_.ReadInPlace(&user_.userBytes);
  }
  if (*indexRead != file_error::kLockViolation && *userRead != file_error::kLockViolation) {
    return true;
  }
  user_.scannedCount = totals_.scanned + 1;
  switch (ReadThroughLock(usersFile_, indexFile_, user_, indexRead, userRead, waitClock_, wait_,
                          watcher_)) {
    case LockedRead::kRead:
    case LockedRead::kFailed:  // told by the caller
      return true;
    case LockedRead::kBroken:
      *ended = Ended(StepEnd::kBroken, totals_);
      return false;
    case LockedRead::kStayedLocked:
      *left = true;
      return LeaveLocked(*userRead, ended);
  }
  return true;
}

// The pair that stayed locked, left as kLocked, and the files moved past it.
bool Walk::LeaveLocked(int userRead, WalkResult* ended) {
  ++totals_.scanned;
  user_.decision = Decision::kLocked;
  user_.lastCall = {};
  user_.inactiveDays = 0;
  if (userRead != file_error::kNone) user_.name = kNoName;
  // A keep word for this record (or for its name, when that was read) names a user in the base,
  // though the pair could not be judged.
  if (keep_ != nullptr) keep_->Keeps(user_.recordNumber, user_.name);
  user_.indexBytes = nullptr;
  user_.userBytes = nullptr;
  watcher_.Seen(user_);
  if (breakTaken_) {
    *ended = Ended(StepEnd::kBroken, totals_);
    return false;
  }
  if (rewriter_ != nullptr) {
    const RewriteAnswer left = rewriter_->LeftUnread(user_);
    holding_ = left.holding;
    if (left.outcome.Is(StepEnd::kStopped)) {
      *ended = Ended(left.outcome, totals_);
      return false;
    }
  }
  ++totals_.left;
  ++totals_.leftLocked;
  // Past the pair on both files: the next read ahead starts whole at the next record.
  return SeekBoth(user_.recordNumber + 1, ended);
}

// The user to be deleted, handed to the rewriter.
bool Walk::RewriteUser(WalkResult* ended) {
  const RewriteAnswer rewritten = rewriter_->Rewrite(user_, judge_);
  // What the watcher is told with the next user: it changes only here and where a batch is
  // written, so that a walk that deletes nothing pays nothing for it.
  holding_ = rewritten.holding;
  user_.nothingLocked = !holding_;
  switch (rewritten.outcome.end) {
    case StepEnd::kDone:
    case StepEnd::kDecided:
      ++totals_.deleted;
      return true;
    case StepEnd::kStayedLocked:
      ++totals_.leftLocked;
      ++totals_.left;
      return true;
    case StepEnd::kLeft:
      ++totals_.left;
      return true;
    case StepEnd::kReadFailed:
    case StepEnd::kFailed:
    case StepEnd::kBroken:
    case StepEnd::kStopped: break;
  }
  // The walk ends here; a close of the batch that failed on the way may have left pairs unwritten.
  CountSettled(&totals_, rewritten);
  *ended = Settled(Ended(rewritten.outcome, totals_), rewriter_);
  return false;
}

WalkResult Walk::Finish(WalkFiles atEnd) {
  if (rewriter_ != nullptr) {
    const WalkResult settled = Settled(Ended(StepEnd::kDone, totals_), rewriter_);
    if (!settled.outcome.Is(StepEnd::kDone)) return settled;
    totals_ = settled.totals;
    // A walk that wrote no pair has nothing to put on the disk.
    if (totals_.deleted > 0) {
      if (int error = usersFile_.Sync()) return Fatal(totals_, FileStep::kSyncUsers, error);
      if (int error = indexFile_.Sync()) return Fatal(totals_, FileStep::kSyncIndex, error);
    }
  }
  watcher_.ReachedEnd();
  if (atEnd == WalkFiles::kLeftOpen) {
    usersFile_.ForgetReadAhead();
    indexFile_.ForgetReadAhead();
    return Ended(StepEnd::kDone, totals_);
  }
  if (int error = usersFile_.Close()) return Fatal(totals_, FileStep::kCloseUsers, error);
  if (int error = indexFile_.Close()) return Fatal(totals_, FileStep::kCloseIndex, error);
  return Ended(StepEnd::kDone, totals_);
}

}  // namespace

WalkResult WalkUserBase(RecordFile& usersFile, RecordFile& indexFile, const InactivityClock& clock,
                        int16_t daysThreshold, WalkWatcher& watcher, PairRewriter* rewriter,
                        const bool& breakTaken, WaitClock& waitClock, LockWait& wait,
                        KeepList* keep, WalkFiles atEnd) {
  // An empty list keeps nobody and has no word to match: no user is looked up in it.
  if (keep != nullptr && keep->Empty()) keep = nullptr;
  const PairJudge judge(clock, daysThreshold, keep);
  Walk walk(usersFile, indexFile, judge, watcher, rewriter, breakTaken, waitClock, wait, keep);
  return walk.Run(atEnd);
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
