#include "purge/run.h"

#include "purge/open_user_base.h"
#include "purge/scan.h"
#include "purge/startup.h"
#include "screen/title_screen.h"

RunEnd RunPurge(Console& console, FileSystem& files, const std::vector<std::string>& words,
                const CalendarDate& today, PurgeLog& log, WaitClock& waitClock,
                const CalendarDate& built) {
  RunState state;
  RunEnd end = StartUp(console, words, today, built, files.Separator(), state);
  if (!end.proceed) return end;
  UserBase base;
  end = OpenUserBase(console, files, state, base);
  if (!end.proceed) return end;
  // The run lock first: a second purge or undo must not append to the log of the one that runs.
  std::unique_ptr<RecordFile> runLock;
  end = LockUserBase(console, files, base.usersName, &runLock);
  if (!end.proceed) return end;
  log.HoldRunLock(std::move(runLock));
  end = log.Open(console, files, state, base.dataPath, base.usersName);
  if (!end.proceed) return end;
  ShowTitleScreen(console, state.daysThreshold);
  return ScanUserBase(console, *base.users, *base.index, state, log, waitClock);
}

RunEnd RunPurge(Console& console, FileSystem& files, const std::vector<std::string>& words,
                const CalendarDate& today, WaitClock& waitClock) {
  PurgeLog log;
  const RunEnd end = RunPurge(console, files, words, today, log, waitClock);
  log.Finish(false);
  return end;
}
