// dormcut-report: a read-only preview of what "dormcut PATH DAYS" would do today, user by user,
// over any file system. Nothing is ever written to the host's files.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "dates/inactivity.h"
#include "hostfiles/record_file.h"
#include "process/process_user.h"
#include "report/report_options.h"
#include "userbase/pair_locks.h"

namespace report_exit {
constexpr int kListed = 0;
constexpr int kUnreadable = 1;       // a host file could not be opened or read
constexpr int kBadCommandLine = 2;
}  // namespace report_exit

// The whole program: `words` are the arguments after its name. The listing goes to `out`,
// messages to `err`; the result is the exit status. A `today` before `built`, the day the program
// was built (BuildDate(); all zeros: none known), is warned of on `err`, and the listing follows.
// `blockBars`: the profile's bars may be drawn with block characters (ProfileBlocksFit).
// `waitClock` times the wait for a record that another program holds locked. Run as root
// (`user`), the preview works as the host's owner before it opens anything of the host.
int RunReport(FileSystem& files, ProcessUser& user, const std::vector<std::string>& words,
              const CalendarDate& today, std::ostream& out, std::ostream& err,
              const CalendarDate& built = CalendarDate{}, bool blockBars = true,
              WaitClock& waitClock = SystemWaitClock());

// The listing for a command line already read.
int WriteReport(FileSystem& files, ProcessUser& user, const ReportOptions& options,
                const CalendarDate& today, std::ostream& out, std::ostream& err,
                WaitClock& waitClock = SystemWaitClock());
