#include "purge/run.h"

#include "purge/open_host.h"
#include "purge/run_lock.h"
#include "purge/scan.h"
#include "purge/startup.h"
#include "screen/title_screen.h"

RunEnd RunPurge(Console& console, FileSystem& files, const std::vector<std::string>& words,
                const CalendarDate& today, WaitClock& waitClock) {
  RunState state;
  RunEnd end = StartUp(console, words, today, files.Separator(), state);
  if (!end.proceed) return end;
  UserBase base;
  end = OpenUserBase(console, files, state, base);
  if (!end.proceed) return end;
  end = LockUserBase(console, *base.users);
  if (!end.proceed) return end;
  ShowTitleScreen(console, state.daysThreshold);
  return ScanUserBase(console, *base.users, *base.index, state, waitClock);
}
