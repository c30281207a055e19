#include "purge/run.h"

#include "purge/break_wait.h"
#include "purge/open_user_base.h"
#include "purge/scan.h"
#include "userbase/pair_redo.h"
#include "purge/startup.h"
#include "screen/title_screen.h"

namespace {

// How a part of the run ended, or the break the console took during its output: the run then
// ends there, whatever the part itself would have done next. Between two parts that go on no
// record is locked: what the part wrote is shown when a frame is due. The run's end is shown by
// the console's last frame, once the user base is closed.
RunEnd UnlessBroken(Console& console, const RunEnd& end) {
  if (console.BreakTaken()) return RunEnd::Break();
  if (end.goesOn && console.FrameDue(true)) console.Present();
  return end;
}

}  // namespace

RunEnd RunPurge(Console& console, FileSystem& files, ProcessUser& user,
                const std::vector<std::string>& words, const CalendarDate& today, RunLog& log,
                WaitClock& waitClock, const CalendarDate& built, RunNotes* notes) {
  RunState state;
  RunEnd end =
      UnlessBroken(console, StartUp(console, words, today, built, files.Separator(), state));
  if (!end.goesOn) return end;
  end = UnlessBroken(console, MapDrives(console, files, state));
  if (!end.goesOn) return end;
  UserBase base;
  end = UnlessBroken(console, OpenUserBase(console, files, user, state, base));
  if (!end.goesOn) return end;
  // The run lock first: a second purge or undo must not append to the log of the one that runs.
  std::unique_ptr<RecordFile> runLock;
  end = UnlessBroken(console, LockUserBase(console, files, base, &runLock));
  if (!end.goesOn) return end;
  log.HoldRunLock(std::move(runLock));
  // A run cut short before this one is recovered before this one starts.
  BreakWait recoveryWait(console);
  PairRedoer pairs(*base.users, *base.index, waitClock, recoveryWait);
  end = UnlessBroken(console,
                     log.Recover(console, files, state, base.dataPath, base.usersName,
                                 *base.users, *base.index, pairs));
  if (!end.goesOn) return end;
  end = UnlessBroken(console, log.Open(console, files, state, base.dataPath, base.usersName,
                                       *base.users, *base.index));
  if (!end.goesOn) return end;
  // A copied host whose tarnwick.dat still names the original's data purges the original board.
  const bool dataInside = DataInsideHost(files, state.hostPath, base.dataPath);
  const ShortText dataElsewhere = dataInside ? ShortText() : base.dataPath;
  if (notes != nullptr) notes->dataElsewhere = dataElsewhere;
  ShowTitleScreen(console, state.daysThreshold, dataElsewhere);
  end = UnlessBroken(console, RunEnd::GoOn());
  if (end.goesOn) {
    end = UnlessBroken(console, ScanUserBase(console, *base.users, *base.index, state, log,
                                             waitClock, notes));
  }
  // The log's end line says so, with the counts the scan had reached.
  if (end.broken) log.BrokenOff();
  return end;
}
