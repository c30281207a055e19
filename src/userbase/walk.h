// The one walk over a user base, shared by the purge and its preview: every record pair in order,
// read, judged and shown to the caller, and rewritten when the caller hands over a rewrite. The
// walk owns the order of the file operations, the counts and the decision, so the preview cannot
// drift from the purge.
#pragma once

#include <cstdint>
#include <string_view>

#include "dates/inactivity.h"
#include "hostfiles/record_file.h"
#include "userbase/decision.h"
#include "userbase/host_records.h"
#include "userbase/keep_list.h"
#include "userbase/pair_locks.h"
#include "userbase/step_outcome.h"

// One user as the walk read and judged it.
// A pair that another program kept locked all the while it was waited for has the decision
// kLocked, no last call and no bytes, and its name only when its user record was read.
struct WalkedUser {
  int32_t recordNumber = 0;
  int32_t scannedCount = 0;    // pairs read so far, this one included
  std::string_view name;       // the user name's characters, as stored
  std::string_view lastCall;   // the last-call date text, as stored
  int16_t inactiveDays = 0;
  // True when the rewriter holds no record lock as the watcher sees this user (no batch is
  // open), so that the watcher may do what can block: draw on a terminal, take a stop request.
  bool nothingLocked = true;
  Decision decision = Decision::kKept;
  // Both records where the file layer holds them: valid until the walk's next file operation.
  const uint8_t* userBytes = nullptr;
  const uint8_t* indexBytes = nullptr;
};

// How the walk judges a pair: the days since the user record's last call, the day count and the
// index record's flag, and a user to be deleted that `keep` (when there is one) keeps is kept.
// The purge judges the pair again with the same judge on the records as it reads them from the
// files under their locks.
class PairJudge {
 public:
  PairJudge(const InactivityClock& clock, int16_t daysThreshold, KeepList* keep = nullptr)
      : clock_(clock), daysThreshold_(daysThreshold), keep_(keep) {}
  Decision Judge(int32_t recordNumber, const uint8_t* userBytes, const uint8_t* indexBytes,
                 int16_t* inactiveDays) const {
    *inactiveDays = clock_.DaysSince(LastCallDateAt(userBytes));
    const Decision decision = Decide(*inactiveDays, daysThreshold_, DeletedFlagAt(indexBytes));
    return keep_ == nullptr ? decision : Kept(recordNumber, userBytes, decision);
  }

 private:
  // The decision when a keep list is given: a user to be deleted that it keeps is kept.
  Decision Kept(int32_t recordNumber, const uint8_t* userBytes, Decision decision) const;

  const InactivityClock& clock_;
  int16_t daysThreshold_;
  KeepList* keep_;
};

struct WalkTotals {
  int32_t scanned = 0;
  int32_t deleted = 0;         // pairs rewritten, or for a preview to be rewritten
  int32_t alreadyDeleted = 0;  // index flag 1, whatever the inactivity
  int32_t protectedCount = 0;  // away long enough, but a flag other than 0 and 1
  int32_t keptByOption = 0;    // away long enough, but kept by the operator's keep list
  // To be deleted, but left as they were: a record stayed locked by another program, or the
  // records read again no longer decided delete; and the pairs that could not be read for a
  // lock another program kept on them (whatever they would have decided).
  int32_t left = 0;
  int32_t leftLocked = 0;  // of those left, the ones another program kept locked
  // Whose last call lies more than a day after today: the clock may be wrong.
  int32_t calledAfterToday = 0;
};

// What a walk came to: its outcome (step_outcome.h) and its totals so far.
// - kDone: the end of users.dat was reached and both files closed (or left open, as asked);
// - kReadFailed: a pair could not be read, or read again to be rewritten;
// - kFailed: a file operation the walk does not test failed;
// - kBroken: a break was taken, after the output of a user, before its rewrite, or while a record
//   was waited for;
// - kStopped: the rewrite stopped for a reason of its own before it wrote the pair.
// The files stay open but for kDone.
struct WalkResult {
  StepOutcome outcome;
  WalkTotals totals;
};

// What the caller does with each user, and at the end. Nothing that can block (output to a
// terminal or a pipe, a stop of the process, a wait) may happen in these calls while a record is
// locked, since a board's nodes wait on every lock the rewriter holds: only in a Seen whose user
// says nothingLocked, in NothingLocked, in Waiting and in ReachedEnd.
class WalkWatcher {
 public:
  virtual ~WalkWatcher() = default;
  // A pair was read and judged (or left as kLocked); for a user to be deleted this comes before
  // the rewrite.
  virtual void Seen(const WalkedUser& user) = 0;
  // The rewriter has just written the pairs it held back and let go of every record lock: as a
  // user seen with nothingLocked, for a walk whose batches keep its users' locks in between.
  virtual void NothingLocked() {}
  // A read of the pair was refused for another program's lock, and the walk waits for it next:
  // `user` has its record number and count, and its name when the user record was read.
  virtual void Waiting(const WalkedUser& user) { static_cast<void>(user); }
  // The end of users.dat was reached; both files are closed next.
  virtual void ReachedEnd() {}
};

// What a rewriter answers: the outcome of the pair's transaction or of its batch's writes, as they
// gave it, and beside it what the rewriter alone knows.
struct RewriteAnswer {
  StepOutcome outcome;
  // Pairs wait in a batch with their locks held, to be written by Settle: the walk tells the
  // watcher that nothing is locked only once an answer says false.
  bool holding = false;
  // Settle: of the pairs that Rewrite had handed over as written, those not written after a
  // failure, and those whose write another program's lock refused all the same (left after all).
  int32_t unwritten = 0;
  int32_t leftLocked = 0;
};

// The purge's part: marks the pair of `user` deleted in both files, when `judge` still decides so
// on the records as the files hold them now.
class PairRewriter {
 public:
  virtual ~PairRewriter() = default;
  // - kDone: written; kDecided: waiting in a batch, to be written by Settle;
  // - kLeft: the records read again no longer decide delete;
  // - kStayedLocked: another program kept a record locked all the while;
  // - kReadFailed: a record read again was no longer there whole (the walk's read failure);
  // - kBroken: a break came while a record was waited for: nothing of the pair written;
  // - kStopped: the rewrite's own reason to stop, before anything of the pair was written;
  // - kFailed: an operation whose failure ends the run.
  virtual RewriteAnswer Rewrite(const WalkedUser& user, const PairJudge& judge) = 0;
  // A pair that could not be read for another program's lock (kLocked) is left: kStayedLocked,
  // or kStopped for the rewrite's own reason to stop.
  virtual RewriteAnswer LeftUnread(const WalkedUser& user) {
    static_cast<void>(user);
    return RewriteAnswer{StepOutcome::Ended(StepEnd::kStayedLocked)};
  }
  // Writes the pairs still waiting: all of them, or only a batch that is due. kDone, or the
  // batch's failure, with `unwritten` the pairs that Rewrite had handed over as written.
  virtual RewriteAnswer Settle(bool onlyWhenDue) {
    static_cast<void>(onlyWhenDue);
    return RewriteAnswer{};
  }
};

// What the walk does with both files once it reached the end of users.dat: closes them, or leaves
// them open, with nothing of them read ahead kept, for a walk that follows on the same files and
// reads them as they are then.
enum class WalkFiles { kClosed, kLeftOpen };

// Walks from record 0, wherever the files stand, to the end of users.dat. `rewriter` is null for a
// preview, which writes nothing; with one, every pair it holds back is written before the walk
// ends (asked after each user whether its batch is due, and before any wait for a record), and at
// the end of users.dat both files are synced before they are closed when a pair was written. The
// walk knows whether the rewriter holds pairs from its answers (RewriteAnswer::holding), and the
// watcher hears when no record is locked: at each user while the rewriter holds nothing, and
// after each batch it writes. `breakTaken` is looked at after the watcher has seen each user
// (and after NothingLocked): once it is set, the walk ends there, before that user's rewrite. A
// read refused for another program's lock (33, as on Windows) is no failure: it is tried again
// while `waitClock` and `wait` allow (pair_locks.h), and when the record stays locked the pair
// is left as kLocked and the walk goes on with the next. `keep`, when given, keeps its users and
// notes which of its words a record matched. Pairs that both files have read ahead already are
// walked in place, with nothing asked of the files between them while the rewriter holds none.
WalkResult WalkUserBase(RecordFile& usersFile, RecordFile& indexFile, const InactivityClock& clock,
                        int16_t daysThreshold, WalkWatcher& watcher, PairRewriter* rewriter,
                        const bool& breakTaken, WaitClock& waitClock, LockWait& wait,
                        KeepList* keep = nullptr, WalkFiles atEnd = WalkFiles::kClosed);

// The summary of a walk, as dormcut writes it: "N users scanned, and M deleted", then
// ", but K was already deleted!" (empty when K is 0), then ", L left in use" for the users left
// because a record was held or had changed (empty when L is 0).
struct SummaryTexts {
  ShortText counts;
  ShortText alreadyDeleted;
  ShortText left;
};
SummaryTexts Summary(const WalkTotals& totals);
