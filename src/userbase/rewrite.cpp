/*
 * Marks one walked user as deleted, after reading and judging the pair again under its locks.
 * Rewrite takes the locks through LockBoth, has RewriteLocked do the work, and passes its answer
 * through Release, so that every result reached with the locks held also lets go of them. The
 * owner is asked just before the first write, and is told of a pair left alone only once no lock
 * is held.
 */
#include "userbase/rewrite.h"

namespace {

// Lets go of both locks. After a fatal `result` the run ends with that error, whatever letting go
// answers; otherwise a failure to let go is fatal itself.
Rewritten Release(RecordFile& usersFile, RecordFile& indexFile, int32_t record,
                  const Rewritten& result) {
  const PairLock released = UnlockPair(usersFile, indexFile, record);
  if (result.status == RewriteStatus::kFatal) return result;
  if (released.status == PairLockStatus::kFailed) {
    return Rewritten::Fatal(released.step, released.error);
  }
  return result;
}

}  // namespace

Rewritten MarkPairDeleted::Rewrite(RecordFile& usersFile, RecordFile& indexFile,
                                   const WalkedUser& user, const PairJudge& judge) {
  const int32_t record = user.recordNumber;
  const Rewritten locked = LockBoth(usersFile, indexFile, record);
  if (locked.status == RewriteStatus::kLeftLocked) return owner_.Left(record, locked.status);
  // From LockBoth, kWritten means only that both locks are held; nothing has been written yet.
  if (locked.status != RewriteStatus::kWritten) return locked;
  // RewriteLocked is an argument, so it finishes before Release's body lets go of the locks.
  const Rewritten result =
      Release(usersFile, indexFile, record, RewriteLocked(usersFile, indexFile, record, judge));
  if (result.status == RewriteStatus::kLeftNotToDelete) return owner_.Left(record, result.status);
  return result;
}

Rewritten MarkPairDeleted::LockBoth(RecordFile& usersFile, RecordFile& indexFile, int32_t record) {
  const PairLock lock = LockPair(usersFile, indexFile, record, clock_, wait_);
  switch (lock.status) {
    case PairLockStatus::kHeld: return Rewritten::Written();
    case PairLockStatus::kFailed: return Rewritten::Fatal(lock.step, lock.error);
    case PairLockStatus::kStopped: return Rewritten::Broken();
    case PairLockStatus::kStayedLocked: break;
  }
  return Rewritten::Left(RewriteStatus::kLeftLocked);
}

Rewritten MarkPairDeleted::RewriteLocked(RecordFile& usersFile, RecordFile& indexFile,
                                         int32_t record, const PairJudge& judge) {
  UserRecord& userRecord = userRecord_;
  UserIndexRecord& indexRecord = indexRecord_;
  // In the walk's order, the index record first; a record no longer there whole is the walk's
  // read failure, any other failure is fatal.
  const int indexRead = indexFile.ReadFresh(record, indexRecord.bytes.data());
  if (indexRead != 0 && indexRead != file_error::kReadPastEnd) {
    return Rewritten::Fatal(FileStep::kFreshReadIndex, indexRead);
  }
  // The user record is read even when the index record was past the end, so that ReadFailed can
  // carry both statuses.
  const int userRead = usersFile.ReadFresh(record, userRecord.bytes.data());
  if (userRead != 0 && userRead != file_error::kReadPastEnd) {
    return Rewritten::Fatal(FileStep::kFreshReadUser, userRead);
  }
  if (indexRead != 0 || userRead != 0) return Rewritten::ReadFailed(indexRead, userRead);

  int16_t inactiveDays = 0;
  // The walk's judgement was made on earlier bytes, and a board may have changed the pair since.
  // Only the answer for these fresh bytes counts.
  if (judge.Judge(userRecord.bytes.data(), indexRecord.bytes.data(), &inactiveDays) !=
      Decision::kDelete) {
    return Rewritten::Left(RewriteStatus::kLeftNotToDelete);
  }
  // This must come before the two fields are set: FreshPair refers to the same records, and the
  // owner is to see them as the files hold them.
  const Rewritten allowed = owner_.BeforeWrite(FreshPair{record, userRecord, indexRecord,
                                                         inactiveDays});
  if (allowed.status != RewriteStatus::kWritten) return allowed;

  SetDeletedFlag(indexRecord, 1);
  SetStatusWord(userRecord, 16);
  // Both files are positioned before either is written, so a failed seek leaves the whole pair
  // untouched. After the user write, only a failed index write can leave the pair half written.
  if (int error = usersFile.Seek(record)) return Rewritten::Fatal(FileStep::kSeekUser, error);
  if (int error = indexFile.Seek(record)) return Rewritten::Fatal(FileStep::kSeekIndex, error);
  if (int error = usersFile.Write(userRecord.bytes.data())) {
    return Rewritten::Fatal(FileStep::kWriteUser, error);
  }
  if (int error = indexFile.Write(indexRecord.bytes.data())) {
    return Rewritten::Fatal(FileStep::kWriteIndex, error);
  }
  return Rewritten::Written();
}
