/*
 * Marks one user as deleted in two files, under a lock on that user's record in each. Rewrite
 * takes both locks, has RewriteLocked do the work, lets go of the locks and tells the owner of a
 * user left as it was. RewriteLocked takes only the record number from the walk: it reads the pair
 * again, has it judged and asks the owner before it writes. One Rewritten value travels back
 * through these steps; from LockBoth and BeforeWrite its kWritten means only that the work may go
 * on.
 */
#include "purge/rewrite.h"

#include <algorithm>
#include <thread>

namespace {

constexpr std::chrono::milliseconds kFirstPause{1};
constexpr std::chrono::milliseconds kLongestPause{50};

class SystemClock final : public WaitClock {
 public:
  std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::now(); }
  void Sleep(std::chrono::milliseconds pause) override { std::this_thread::sleep_for(pause); }
};

int64_t UserOffset(int32_t record) {
  return static_cast<int64_t>(record) * static_cast<int64_t>(UserRecord::kSize);
}
int64_t IndexOffset(int32_t record) {
  return static_cast<int64_t>(record) * static_cast<int64_t>(UserIndexRecord::kSize);
}
constexpr int64_t kUserLength = UserRecord::kSize;
constexpr int64_t kIndexLength = UserIndexRecord::kSize;

// Lets go of both locks. After a fatal `result` the run ends with that error, whatever letting go
// answers; otherwise a failure to let go is fatal itself.
Rewritten Release(RecordFile& usersFile, RecordFile& indexFile, int32_t record,
                  const Rewritten& result) {
  // Both unlocks run before either answer is looked at, so an error on the user file does not keep
  // the index record from being unlocked. When both fail, the user file's error is the one
  // reported.
  const int userError = usersFile.Unlock(UserOffset(record), kUserLength);
  const int indexError = indexFile.Unlock(IndexOffset(record), kIndexLength);
  if (result.status == RewriteStatus::kFatal) return result;
  if (userError != 0) return Rewritten::Fatal(FileStep::kUnlockUser, userError);
  if (indexError != 0) return Rewritten::Fatal(FileStep::kUnlockIndex, indexError);
  return result;
}

}  // namespace

WaitClock& SystemWaitClock() {
  static SystemClock clock;
  return clock;
}

Rewritten MarkPairDeleted::Rewrite(RecordFile& usersFile, RecordFile& indexFile,
                                   const WalkedUser& user, const PairJudge& judge) {
  const int32_t record = user.recordNumber;
  const Rewritten locked = LockBoth(usersFile, indexFile, record);
  if (locked.status != RewriteStatus::kWritten) {
    if (locked.status == RewriteStatus::kLeftLocked) owner_.Left(record, locked.status);
    return locked;
  }
  // RewriteLocked is an argument of Release, so it has finished before the first unlock: the pair
  // is read, judged and written with both locks held.
  const Rewritten result =
      Release(usersFile, indexFile, record, RewriteLocked(usersFile, indexFile, record, judge));
  if (result.status == RewriteStatus::kLeftNotToDelete) owner_.Left(record, result.status);
  return result;
}

Rewritten MarkPairDeleted::LockBoth(RecordFile& usersFile, RecordFile& indexFile, int32_t record) {
  const auto deadline = clock_.Now() + kLockWait;
  std::chrono::milliseconds pause = kFirstPause;
  for (;;) {
    bool userTaken = false;
    if (int error = usersFile.TryLock(UserOffset(record), kUserLength, &userTaken)) {
      return Rewritten::Fatal(FileStep::kLockUser, error);
    }
    if (userTaken) {
      bool indexTaken = false;
      if (int error = indexFile.TryLock(IndexOffset(record), kIndexLength, &indexTaken)) {
        usersFile.Unlock(UserOffset(record), kUserLength);  // the run ends with the lock's error
        return Rewritten::Fatal(FileStep::kLockIndex, error);
      }
      if (indexTaken) return Rewritten::Written();
      // Never one held while waiting for the other: the board may be waiting for it.
      if (int error = usersFile.Unlock(UserOffset(record), kUserLength)) {
        return Rewritten::Fatal(FileStep::kUnlockUser, error);
      }
    }
    // The time is looked at only after a failed try, so a pair gets at least one try, and another
    // follows the last sleep even when that sleep passed the deadline.
    if (clock_.Now() >= deadline) return Rewritten::Left(RewriteStatus::kLeftLocked);
    clock_.Sleep(pause);
    // The pauses run 1, 2, 4, 8, 16, 32 and then 50 ms, since twice 32 is cut to 50.
    pause = std::min(pause * 2, kLongestPause);
    owner_.BetweenTries();
  }
}

Rewritten MarkPairDeleted::RewriteLocked(RecordFile& usersFile, RecordFile& indexFile,
                                         int32_t record, const PairJudge& judge) {
  UserRecord userRecord;
  UserIndexRecord indexRecord;
  // In the walk's order, the index record first; a record no longer there whole is the walk's
  // read failure, any other failure is fatal.
  const int indexRead = indexFile.ReadFresh(record, indexRecord.bytes.data());
  if (indexRead != 0 && indexRead != file_error::kReadPastEnd) {
    return Rewritten::Fatal(FileStep::kFreshReadIndex, indexRead);
  }
  const int userRead = usersFile.ReadFresh(record, userRecord.bytes.data());
  if (userRead != 0 && userRead != file_error::kReadPastEnd) {
    return Rewritten::Fatal(FileStep::kFreshReadUser, userRead);
  }
  if (indexRead != 0 || userRead != 0) return Rewritten::ReadFailed(indexRead, userRead);

  int16_t inactiveDays = 0;
  // The pair may have changed since the walk saw it, for example by a call in between, so the
  // fresh bytes decide.
  if (judge.Judge(userRecord.bytes.data(), indexRecord.bytes.data(), &inactiveDays) !=
      Decision::kDelete) {
    return Rewritten::Left(RewriteStatus::kLeftNotToDelete);
  }
  // Asked before the two fields change, so the owner is given the old flag and status word. An
  // answer other than kWritten ends the rewrite with nothing written.
  const Rewritten allowed = owner_.BeforeWrite(FreshPair{record, userRecord, indexRecord,
                                                         inactiveDays});
  if (allowed.status != RewriteStatus::kWritten) return allowed;

  SetDeletedFlag(indexRecord, 1);
  SetStatusWord(userRecord, 16);
  // Both positions are set before the first write, so a seek that fails leaves both records as
  // they were.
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
