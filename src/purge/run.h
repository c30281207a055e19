// The purge run from start-up to summary, over any console, any file system and any process user.
#pragma once

#include <string>
#include <vector>

#include "hostfiles/record_file.h"
#include "process/process_user.h"
#include "purge/run_log.h"
#include "purge/run_state.h"
#include "screen/console.h"
#include "userbase/pair_locks.h"

// `words` are the command-line arguments after the program's name; `user` is whom the process runs
// as, and root takes on the host's owner before anything of the host is opened (OpenHostFiles). The
// console must be initialised. The result says how the process ends, a break that the console took
// too (with nothing more done after it); `log` is left open for its end line, which only the end of
// the process can tell (RunLog::Finish). `waitClock` times the wait for a record that another
// program holds locked. A `today` before `built`, the day the program was built (BuildDate(); all
// zeros: none known), ends the run before anything is opened. `notes`, when given, gets what the
// run found for its --brief line.
RunEnd RunPurge(Console& console, FileSystem& files, ProcessUser& user,
                const std::vector<std::string>& words, const CalendarDate& today, RunLog& log,
                WaitClock& waitClock = SystemWaitClock(),
                const CalendarDate& built = CalendarDate{}, RunNotes* notes = nullptr);
