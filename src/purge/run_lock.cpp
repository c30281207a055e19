#include "purge/run_lock.h"

#include "purge/call_sites.h"
#include "screen/coded_writer.h"

RunEnd LockUserBase(Console& console, RecordFile& usersFile) {
  bool taken = false;
  if (int error = usersFile.TryLock(kRunLockOffset, kRunLockLength, &taken)) {
    return RunEnd::Fatal(error, CallSite(FileStep::kRunLock));
  }
  if (taken) return RunEnd::Proceed();
  WriteCodedLine(console,
                 "@003  \xFE @007the userbase is in use by another purge, try again later!");
  return RunEnd::Stop(run_exit::kNotDone);
}
