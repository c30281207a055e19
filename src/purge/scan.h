// The inactive-user scan: one pass over the user base that shows each user on the progress line,
// marks as deleted every user away for at least the day count, and writes the summary.
#pragma once

#include "hostfiles/record_file.h"
#include "purge/run_log.h"
#include "purge/run_state.h"
#include "screen/console.h"
#include "userbase/pair_locks.h"

// Runs from the cursor's position (the end of the scanning line) to the end of users.dat, each
// deleted user on record in `log` before its pair is written, and tells `log` how it ended. A
// break that the console takes at a user's line or while a record is waited for ends the scan
// there, with RunEnd::Break(). `waitClock` times the wait for a record that another program
// holds locked. `notes`, when given, gets the --keep words that no user matched.
RunEnd ScanUserBase(Console& console, RecordFile& usersFile, RecordFile& indexFile,
                    const RunState& state, RunLog& log,
                    WaitClock& waitClock = SystemWaitClock(), RunNotes* notes = nullptr);
