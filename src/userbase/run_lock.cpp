/*
 * Opens a separate handle on the user file and tries the run lock once, handing the handle over
 * only when the lock was taken.
 */
#include "userbase/run_lock.h"

#include "userbase/host_records.h"

int TakeRunLock(FileSystem& files, const ShortText& usersName, bool* taken,
                std::unique_ptr<RecordFile>* lock) {
  *taken = false;
  std::unique_ptr<RecordFile> file = files.NewRecordFile();
  if (const int error = file->Open(usersName, UserRecord::kSize)) return error;
  const int error = file->TryLock(kRunLockOffset, kRunLockLength, taken);
  // A lock held elsewhere answers kNone with `*taken` false; `*lock` stays unchanged.
  if (error != file_error::kNone || !*taken) {
    file->Close();
    return error;
  }
  *lock = std::move(file);
  return file_error::kNone;
}
