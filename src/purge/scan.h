// The inactive-user scan: one pass over the user base that shows each user on the progress line,
// marks as deleted every user away for at least the day count, and writes the summary.
#pragma once

#include <string>
#include <vector>

#include "hostfiles/record_file.h"
#include "purge/brake.h"
#include "purge/run_log.h"
#include "purge/run_state.h"
#include "screen/console.h"
#include "userbase/pair_locks.h"

// Runs from the cursor's position (the end of the scanning line) to the end of users.dat, each
// deleted user on record in `log` before its pair is written, and tells `log` how it ended. A
// break that the console takes at a user's line or while a record is waited for ends the scan
// there, with RunEnd::Break(). `waitClock` times the wait for a record that another program
// holds locked. `notes`, when given, gets the --keep words that no user matched.
// `chosen`, when given, holds the only users it may delete: those the walk that decided chose
// (DecideOverUserBase).
RunEnd ScanUserBase(Console& console, RecordFile& usersFile, RecordFile& indexFile,
                    const RunState& state, RunLog& log,
                    WaitClock& waitClock = SystemWaitClock(), RunNotes* notes = nullptr,
                    const RecordSet* chosen = nullptr);

// What the walk that decides found: its counts, the --keep words that no user matched, the users
// it would delete and the brake's answer.
struct DecidedRun {
  WalkTotals totals;
  std::vector<std::string> keptNowhere;
  RecordSet chosen;
  BrakeVerdict verdict;
};

// The walk that decides before anything is written, for a dry run and for the brake: from the
// cursor's position to the end of users.dat, each user shown on the progress line as the scan
// shows it, nothing written and no record locked. A break ends it with RunEnd::Break(), a pair
// that cannot be read with the scan's warning (exit status 1), a file operation that the scan does
// not test as fatal. `atEnd` leaves both files open for the scan that follows.
RunEnd DecideOverUserBase(Console& console, RecordFile& usersFile, RecordFile& indexFile,
                          const RunState& state, WaitClock& waitClock, WalkFiles atEnd,
                          DecidedRun* decided);

// The end of a run whose walk that decides found nobody to delete or to leave, in place of a scan
// that would find none either: both files closed, the walk's counts in `log` as a complete scan's
// and on the summary line.
RunEnd EndWithNobodyToDelete(Console& console, RecordFile& usersFile, RecordFile& indexFile,
                             RunLog& log, const DecidedRun& decided, RunNotes* notes);

// The end of a run that the brake stops: "nobody deleted: ..." on row 9, what is likely wrong on
// row 10, the --keep words that no user matched; exit status 1, with the same in one plain line.
RunEnd WriteBrakeRefusal(Console& console, const RunState& state, const DecidedRun& decided);

// The end of a dry run: "dry run: N users scanned, and M would be deleted" on row 9 with the
// already deleted and the users left (on row 10 what does not fit), the brake's answer on row 13
// and what is likely wrong below the frame when it would stop the run, the --keep words that no
// user matched; exit status 0.
// `notes`, when given, gets the same for the --brief line.
RunEnd WriteDryRunSummary(Console& console, const RunState& state, const DecidedRun& decided,
                          RunNotes* notes);
