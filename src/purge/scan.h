// The inactive-user scan: one pass over the user base that shows each user on the progress line,
// marks as deleted every user away for at least the day count, and writes the summary.
#pragma once

#include "hostfiles/record_file.h"
#include "purge/purge_log.h"
#include "purge/run_state.h"
#include "screen/console.h"
#include "userbase/pair_locks.h"

// Runs from the cursor's position (the end of the scanning line) to the end of users.dat, each
// deleted user on record in `log` before its pair is rewritten, and tells `log` how it ended.
// `waitClock` times the wait for a record that another program holds locked.
RunEnd ScanUserBase(Console& console, RecordFile& usersFile, RecordFile& indexFile,
                    RunState& state, PurgeLog& log, WaitClock& waitClock = SystemWaitClock());
// The same without a log.
RunEnd ScanUserBase(Console& console, RecordFile& usersFile, RecordFile& indexFile,
                    RunState& state, WaitClock& waitClock = SystemWaitClock());
