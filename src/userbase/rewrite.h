// The purge's rewrite of a pair, on a user base that a board may be writing at the same time:
// under write locks on both records, both are read again from the files and judged again, and
// only a pair still to be deleted is written: the index record's deletion flag becomes 1 and the
// user record's status word 16, every other byte as the files hold it now, at the user's own
// record number, the user record first.
//
// The locks are the pair's (pair_locks.h); a pair that stays locked for the whole wait is left
// as it is. No lock is held while the run writes to the console, nor beyond the rewrite of one
// pair.
#pragma once

#include "userbase/host_records.h"
#include "userbase/pair_locks.h"
#include "userbase/walk.h"

// Both records as read again under the locks, still to be deleted, nothing written yet. (The
// bytes the walk saw in place are gone by then: the files were asked for more since.)
struct FreshPair {
  int32_t recordNumber;
  const UserRecord& userRecord;        // as users.dat holds it now
  const UserIndexRecord& indexRecord;  // as users.idx holds it now
  int16_t inactiveDays;
};

// What the rewrite asks of the run around it.
class RewriteOwner {
 public:
  virtual ~RewriteOwner() = default;
  // Between two tries for the locks, with none held: false when a break was taken meanwhile,
  // which gives the wait up and leaves the pair untouched.
  virtual bool BetweenTries() { return true; }
  // With both locks held, just before the first write: nothing between this and the two
  // writes acts on a break. Anything but Written() ends the run there: both locks are let go
  // and nothing of the pair is written.
  virtual Rewritten BeforeWrite(const FreshPair& fresh) {
    (void)fresh;
    return Rewritten::Written();
  }
  // The user at `recordNumber` was left as it is (`why` is kLeftLocked or kLeftNotToDelete); no
  // lock is held. The answer is the rewrite's: Left(why), or a failure that ends the run.
  virtual Rewritten Left(int32_t recordNumber, RewriteStatus why) {
    (void)recordNumber;
    return Rewritten::Left(why);
  }
};

class MarkPairDeleted final : public PairRewriter {
 public:
  static constexpr std::chrono::seconds kLockWait = kPairLockWait;

  MarkPairDeleted(RewriteOwner& owner, WaitClock& clock) : owner_(owner), clock_(clock) {}
  Rewritten Rewrite(RecordFile& usersFile, RecordFile& indexFile, const WalkedUser& user,
                    const PairJudge& judge) override;

 private:
  // Waits for both locks: kWritten when both are held, kLeftLocked, kBroken, or kFatal.
  Rewritten LockBoth(RecordFile& usersFile, RecordFile& indexFile, int32_t record);
  // With both locks held: reads, judges and writes the pair.
  Rewritten RewriteLocked(RecordFile& usersFile, RecordFile& indexFile, int32_t record,
                          const PairJudge& judge);

  // The owner's part between two tries for the locks.
  class OwnerWait final : public LockWait {
   public:
    explicit OwnerWait(RewriteOwner& owner) : owner_(owner) {}
    bool BetweenTries() override { return owner_.BetweenTries(); }

   private:
    RewriteOwner& owner_;
  };

  RewriteOwner& owner_;
  WaitClock& clock_;
  OwnerWait wait_{owner_};
  // The pair as read again, kept from one pair to the next (each read fills it whole).
  UserRecord userRecord_;
  UserIndexRecord indexRecord_;
};
