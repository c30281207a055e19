/*
 * Opens the users file a second time, checks by identity that it is the file already open, then
 * hands over the new handle only once it holds the lock.
 */
#include "userbase/run_lock.h"

#include "userbase/host_records.h"

int TakeRunLock(FileSystem& files, const ShortText& usersName, RecordFile& users, bool* taken,
                std::unique_ptr<RecordFile>* lock, bool* opened) {
  *taken = false;
  if (opened != nullptr) *opened = false;
  std::unique_ptr<RecordFile> file = files.NewRecordFile();
  if (const int error = file->Open(usersName, UserRecord::kSize)) return error;
  FileIdentity now;
  FileIdentity before;
  int error = file->Identity(&now);
  if (error == file_error::kNone) error = users.Identity(&before);
  if (error == file_error::kNone && now != before) error = file_error::kReplaced;
  if (error != file_error::kNone) {
    file->Close();
    return error;
  }
  // Set after the identity check, so kReplaced leaves it false although Open succeeded.
  if (opened != nullptr) *opened = true;
  error = file->TryLock(kRunLockOffset, kRunLockLength, taken);
  // A lock held elsewhere returns kNone with `*taken` false and `*lock` untouched, so callers must
  // test both.
  if (error != file_error::kNone || !*taken) {
    file->Close();
    return error;
  }
  *lock = std::move(file);
  return file_error::kNone;
}
