#include "purge/run.h"

#include "purge/open_host.h"
#include "purge/scan.h"
#include "purge/startup.h"
#include "screen/title_screen.h"

RunEnd RunPurge(Console& console, FileSystem& files, const std::vector<std::string>& words,
                const CalendarDate& today, PurgeLog& log) {
  RunState state;
  RunEnd end = StartUp(console, words, today, files.Separator(), state);
  if (!end.proceed) return end;
  UserBase base;
  end = OpenUserBase(console, files, state, base);
  if (!end.proceed) return end;
  end = log.Open(console, files, state, base.dataPath, base.usersName);
  if (!end.proceed) return end;
  ShowTitleScreen(console, state.daysThreshold);
  return ScanUserBase(console, *base.users, *base.index, state, log);
}

RunEnd RunPurge(Console& console, FileSystem& files, const std::vector<std::string>& words,
                const CalendarDate& today) {
  PurgeLog log;
  const RunEnd end = RunPurge(console, files, words, today, log);
  log.Finish(false);
  return end;
}
