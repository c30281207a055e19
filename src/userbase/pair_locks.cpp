#include "userbase/pair_locks.h"

#include <algorithm>
#include <thread>

#include "userbase/host_records.h"

namespace {

constexpr std::chrono::milliseconds kFirstPause{1};
constexpr std::chrono::milliseconds kLongestPause{50};
constexpr int64_t kUserLength = UserRecord::kSize;
constexpr int64_t kIndexLength = UserIndexRecord::kSize;

class SystemClock final : public WaitClock {
 public:
  std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::now(); }
  void Sleep(std::chrono::milliseconds pause) override { std::this_thread::sleep_for(pause); }
};

int64_t UserOffset(int32_t record) { return static_cast<int64_t>(record) * kUserLength; }
int64_t IndexOffset(int32_t record) { return static_cast<int64_t>(record) * kIndexLength; }

PairLock Failed(FileStep step, int error) { return PairLock{PairLockStatus::kFailed, step, error}; }

}  // namespace

WaitClock& SystemWaitClock() {
  static SystemClock clock;
  return clock;
}

PairLock LockPair(RecordFile& usersFile, RecordFile& indexFile, int32_t record, WaitClock& clock,
                  LockWait& wait) {
  std::chrono::steady_clock::time_point deadline{};
  std::chrono::milliseconds pause{0};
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
      if (indexTaken) return PairLock{};
      if (int error = usersFile.Unlock(UserOffset(record), kUserLength)) {
        return Failed(FileStep::kUnlockUser, error);
      }
    }
    if (pause.count() == 0) {
      wait.Refused();
      deadline = clock.Now() + kPairLockWait;
      pause = kFirstPause;
    } else if (clock.Now() >= deadline) {
      return PairLock{PairLockStatus::kStayedLocked};
    }
    clock.Sleep(pause);
    pause = std::min(pause * 2, kLongestPause);
    if (!wait.BetweenTries()) return PairLock{PairLockStatus::kBroken};
  }
}

PairLock UnlockPair(RecordFile& usersFile, RecordFile& indexFile, int32_t record) {
  const int userError = usersFile.Unlock(UserOffset(record), kUserLength);
  const int indexError = indexFile.Unlock(IndexOffset(record), kIndexLength);
  if (userError != 0) return Failed(FileStep::kUnlockUser, userError);
  if (indexError != 0) return Failed(FileStep::kUnlockIndex, indexError);
  return PairLock{PairLockStatus::kReleased};
}
