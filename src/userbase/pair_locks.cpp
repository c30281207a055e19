/*
 * Turns record numbers into byte ranges of the two files and takes or lets go of locks on them.
 * LockPair repeats one try for both locks; after a refusal it holds nothing and asks a RecordWait
 * whether to go on. That wait sets its deadline at the first refusal, and its destructor charges
 * the time it took to the budget shared through LockWait. TryLockPairs makes a single try over a
 * stretch of records instead. After kDone from either, both locks are the caller's to let go of.
 */
#include "userbase/pair_locks.h"

#include <algorithm>
#include <thread>

#include "userbase/host_records.h"

namespace {

// Must not be zero: a zero pause_ is how RecordWait knows that no wait has begun.
constexpr std::chrono::milliseconds kFirstPause{1};
constexpr std::chrono::milliseconds kLongestPause{50};
constexpr int64_t kUserLength = UserRecord::kSize;
constexpr int64_t kIndexLength = UserIndexRecord::kSize;

class SystemClock final : public WaitClock {
 public:
  std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::now(); }
  void Sleep(std::chrono::milliseconds pause) override { std::this_thread::sleep_for(pause); }
};

// Widened before the multiplication, so that a high record number cannot overflow 32 bits.
int64_t UserOffset(int32_t record) { return static_cast<int64_t>(record) * kUserLength; }
int64_t IndexOffset(int32_t record) { return static_cast<int64_t>(record) * kIndexLength; }

StepOutcome Failed(FileStep step, int error) { return StepOutcome::Failed(step, error); }
StepOutcome Ended(StepEnd end) { return StepOutcome::Ended(end); }

}  // namespace

WaitClock& SystemWaitClock() {
  static SystemClock clock;
  return clock;
}

RecordWait::~RecordWait() {
  // With pause_ still zero nothing was refused and start_ was never set, so there is no time to
  // charge.
  if (pause_.count() != 0) wait_.Budget().Spend(clock_.Now() - start_);
}

bool RecordWait::Again() {
  if (pause_.count() == 0) {
    wait_.Refused();
    start_ = clock_.Now();
    const std::chrono::steady_clock::duration longest = kPairLockWait;
    // With 2 s left in the budget the deadline is 2 s away, not 5; with nothing left it equals
    // start_, and the test further down gives up without a sleep.
    deadline_ = start_ + std::min(longest, wait_.Budget().Left());
    pause_ = kFirstPause;
    if (deadline_ > start_ && !wait_.BetweenTries()) {
      broken_ = true;
      return false;
    }
  }
  // Tested before the sleep, not after it, so the last pause may run past the deadline and one
  // more try still follows.
  if (clock_.Now() >= deadline_) return false;
  clock_.Sleep(pause_);
  // The pauses run 1, 2, 4, 8, 16, 32 and then 50 ms, as 64 is cut to the longest.
  pause_ = std::min(pause_ * 2, kLongestPause);
  if (!wait_.BetweenTries()) {
    broken_ = true;
    return false;
  }
  return true;
}

StepOutcome LockPair(RecordFile& usersFile, RecordFile& indexFile, int32_t record, WaitClock& clock,
                     LockWait& wait) {
  // Outside the loop, so that all tries share one deadline and each way out charges the budget
  // once.
  RecordWait waiting(clock, wait);
  for (;;) {
    bool userTaken = false;
    if (int error = usersFile.TryLock(UserOffset(record), kUserLength, &userTaken)) {
      return Failed(FileStep::kLockUser, error);
    }
    if (userTaken) {
      bool indexTaken = false;
      if (int error = indexFile.TryLock(IndexOffset(record), kIndexLength, &indexTaken)) {
        usersFile.Unlock(UserOffset(record), kUserLength);  // the caller ends with the lock's error
        return Failed(FileStep::kLockIndex, error);
      }
      if (indexTaken) return Ended(StepEnd::kDone);
      // Let go before Again() can sleep; if that fails, the call ends here rather than wait with
      // the lock perhaps still held.
      if (int error = usersFile.Unlock(UserOffset(record), kUserLength)) {
        return Failed(FileStep::kUnlockUser, error);
      }
    }
    if (!waiting.Again()) {
      return Ended(waiting.Broken() ? StepEnd::kBroken : StepEnd::kStayedLocked);
    }
  }
}

StepOutcome TryLockPairs(RecordFile& usersFile, RecordFile& indexFile, int32_t first,
                         int32_t last) {
  // Both ends count: records 3 to 5 are 3 pairs. The cast comes first, so the subtraction is done
  // in 64 bits.
  const int64_t pairs = static_cast<int64_t>(last) - first + 1;
  bool taken = false;
  if (int error = usersFile.TryLock(UserOffset(first), pairs * kUserLength, &taken)) {
    return Failed(FileStep::kLockUser, error);
  }
  if (!taken) return Ended(StepEnd::kStayedLocked);
  if (int error = indexFile.TryLock(IndexOffset(first), pairs * kIndexLength, &taken)) {
    usersFile.Unlock(UserOffset(first), pairs * kUserLength);  // the lock's error is the answer
    return Failed(FileStep::kLockIndex, error);
  }
  if (taken) return Ended(StepEnd::kDone);
  if (int error = usersFile.Unlock(UserOffset(first), pairs * kUserLength)) {
    return Failed(FileStep::kUnlockUser, error);
  }
  return Ended(StepEnd::kStayedLocked);
}

// With first equal to last, the two byte ranges are those of UnlockPair.
StepOutcome UnlockPairs(RecordFile& usersFile, RecordFile& indexFile, int32_t first, int32_t last) {
  const int64_t pairs = static_cast<int64_t>(last) - first + 1;
  const int userError = usersFile.Unlock(UserOffset(first), pairs * kUserLength);
  const int indexError = indexFile.Unlock(IndexOffset(first), pairs * kIndexLength);
  if (userError != 0) return Failed(FileStep::kUnlockUser, userError);
  if (indexError != 0) return Failed(FileStep::kUnlockIndex, indexError);
  return Ended(StepEnd::kDone);
}

StepOutcome UnlockPair(RecordFile& usersFile, RecordFile& indexFile, int32_t record) {
  const int userError = usersFile.Unlock(UserOffset(record), kUserLength);
  const int indexError = indexFile.Unlock(IndexOffset(record), kIndexLength);
  if (userError != 0) return Failed(FileStep::kUnlockUser, userError);
  if (indexError != 0) return Failed(FileStep::kUnlockIndex, indexError);
  return Ended(StepEnd::kDone);
}
