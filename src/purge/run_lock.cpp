/*
 * Takes the lock that keeps a second run off the same user base, through an open user file of its
 * own, which is handed to the caller and must stay open for as long as the lock is to hold.
 */
#include "purge/run_lock.h"

#include "hostfiles/host_records.h"
#include "purge/call_sites.h"
#include "screen/coded_writer.h"

int TakeRunLock(FileSystem& files, const ShortText& usersName, bool* taken,
                std::unique_ptr<RecordFile>* lock) {
  *taken = false;
  std::unique_ptr<RecordFile> file = files.NewRecordFile();
  if (const int error = file->Open(usersName, UserRecord::kSize)) return error;
  const int error = file->TryLock(kRunLockOffset, kRunLockLength, taken);
  // A lock held elsewhere comes back as no error with `taken` false.
  if (error != file_error::kNone || !*taken) {
    file->Close();
    return error;
  }
  *lock = std::move(file);
  return file_error::kNone;
}

RunEnd LockUserBase(Console& console, FileSystem& files, const ShortText& usersName,
                    std::unique_ptr<RecordFile>* lock) {
  bool taken = false;
  if (const int error = TakeRunLock(files, usersName, &taken, lock)) {
    return RunEnd::Fatal(error, CallSite(FileStep::kRunLock));
  }
  if (taken) return RunEnd::Proceed();
  WriteCodedLine(console,
                 "@003  \xFE @007the userbase is in use by another purge, try again later!");
  return RunEnd::Stop(run_exit::kNotDone);
}
