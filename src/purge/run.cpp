#include "purge/run.h"

#include "purge/open_user_base.h"
#include "purge/scan.h"
#include "purge/startup.h"
#include "screen/title_screen.h"
#include "userbase/break_wait.h"
#include "userbase/pair_redo.h"

namespace {

// Between two tries for a record that the recovery waits for, with no record lock held: a break
// asked for meanwhile is taken (it gives the wait up), and the display is shown as it stands when
// a frame is due, following a resize or a continue and taking a stop request.
class RecoveryWaitShown final : public WaitWatcher {
 public:
  explicit RecoveryWaitShown(Console& console) : console_(console) {}
  void BetweenTries() override {
    console_.ActOnPendingBreak();
    if (console_.FrameDue(true)) console_.Present();
  }

 private:
  Console& console_;
};

// How a part of the run ended, or the break the console took during its output: the run then
// ends there, whatever the part itself would have done next. Between two parts that go on no
// record is locked: what the part wrote is shown when a frame is due. The run's end is shown by
// the console's last frame, once the user base is closed.
RunEnd UnlessBroken(Console& console, const RunEnd& end) {
  if (console.BreakTaken()) return RunEnd::Break();
  if (end.goesOn && console.FrameDue(true)) console.Present();
  return end;
}

// The title screen, naming the data directory when it does not lie in PATH (a copied host whose
// tarnwick.dat still names the original's data purges the original board).
RunEnd ShowTitle(Console& console, FileSystem& files, const RunState& state, const UserBase& base,
                 RunNotes* notes) {
  const bool dataInside = DataInsideHost(files, state.hostPath, base.dataPath);
  const ShortText dataElsewhere = dataInside ? ShortText() : base.dataPath;
  if (notes != nullptr) notes->dataElsewhere = dataElsewhere;
  ShowTitleScreen(console, state.daysThreshold, dataElsewhere);
  return UnlessBroken(console, RunEnd::GoOn());
}

// A dry run: the files open for reading, no lock taken, no recovery, no log; the walk that
// decides and its summary.
RunEnd DryRun(Console& console, FileSystem& files, const RunState& state, UserBase& base,
              WaitClock& waitClock, RunNotes* notes) {
  RunEnd end = ShowTitle(console, files, state, base, notes);
  if (!end.goesOn) return end;
  DecidedRun decided;
  end = UnlessBroken(console, DecideOverUserBase(console, *base.users, *base.index, state,
                                                 waitClock, WalkFiles::kClosed, &decided));
  if (!end.goesOn) return end;
  return WriteDryRunSummary(console, state, decided, notes);
}

// The purge's scan, with the brake's walk that decides before it: the run goes on to its log's
// start line only when the brake lets it through, and deletes none but the users that walk chose;
// when it chose nobody, the run ends with that walk's counts.
RunEnd BrakedScan(Console& console, FileSystem& files, const RunState& state, UserBase& base,
                  RunLog& log, WaitClock& waitClock, RunNotes* notes) {
  const int column = console.CursorColumn();
  const int row = console.CursorRow();
  DecidedRun decided;
  RunEnd end = UnlessBroken(console, DecideOverUserBase(console, *base.users, *base.index, state,
                                                        waitClock, WalkFiles::kLeftOpen,
                                                        &decided));
  if (!end.goesOn) return end;
  if (decided.verdict.refuses) {
    if (notes != nullptr) notes->keptNowhere = decided.keptNowhere;
    return WriteBrakeRefusal(console, state, decided);
  }
  // A log that cannot be opened says so below the progress line, as the summary would stand.
  console.MoveCursor(3, 9);
  end = UnlessBroken(console, log.Open(console, files, state, base.dataPath, base.usersName,
                                       *base.users, *base.index, decided.verdict.allowed));
  if (!end.goesOn) return end;
  // Nobody to delete: a second walk would find nobody either.
  if (decided.totals.deleted == 0 && decided.totals.left == 0) {
    return EndWithNobodyToDelete(console, *base.users, *base.index, log, decided, notes);
  }
  // The scan shows its own progress from the place the first walk showed it.
  HideCursor(console);
  console.MoveCursor(column, row);
  return UnlessBroken(console, ScanUserBase(console, *base.users, *base.index, state, log,
                                            waitClock, notes, &decided.chosen));
}

// A run cut short before this one, recovered before this one starts; a break gives up the
// recovery's wait for a record that another program holds.
RunEnd RecoverLastRun(Console& console, FileSystem& files, const RunState& state, UserBase& base,
                      RunLog& log, WaitClock& waitClock) {
  RecoveryWaitShown shown(console);
  BreakWait wait(&console.BreakTaken(), &shown);
  PairRedoer pairs(*base.users, *base.index, waitClock, wait);
  return UnlessBroken(console, log.Recover(console, files, state, base.dataPath, base.usersName,
                                           *base.users, *base.index, pairs));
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
  if (state.dryRun) return DryRun(console, files, state, base, waitClock, notes);
  // The run lock first: a second purge or undo must not append to the log of the one that runs.
  std::unique_ptr<RecordFile> runLock;
  end = UnlessBroken(console, LockUserBase(console, files, base, &runLock));
  if (!end.goesOn) return end;
  log.HoldRunLock(std::move(runLock));
  end = RecoverLastRun(console, files, state, base, log, waitClock);
  if (!end.goesOn) return end;
  if (state.maxDelete.given) {
    end = ShowTitle(console, files, state, base, notes);
    if (end.goesOn) end = BrakedScan(console, files, state, base, log, waitClock, notes);
  } else {
    end = UnlessBroken(console, log.Open(console, files, state, base.dataPath, base.usersName,
                                         *base.users, *base.index));
    if (end.goesOn) end = ShowTitle(console, files, state, base, notes);
    if (end.goesOn) {
      end = UnlessBroken(console, ScanUserBase(console, *base.users, *base.index, state, log,
                                               waitClock, notes));
    }
  }
  // The log's end line says so, with the counts the scan had reached.
  if (end.broken) log.BrokenOff();
  return end;
}
