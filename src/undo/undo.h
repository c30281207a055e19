// dormcut-undo: takes back a purge that dormcut recorded in its log, over any file system. Each
// user the purge deleted whose two records, read again under their record locks, still hold what
// the purge wrote gets back the status word and the deletion flag the log says it held; any other
// is left as it is, with the reason. The undo holds the purge's run lock while it changes
// anything, and appends its own lines to the log, so that a second undo of the same purge finds
// its users restored already; an undo that would restore nobody appends none.
#pragma once

#include <csignal>
#include <ostream>
#include <string>
#include <vector>

#include "dates/clock.h"
#include "hostfiles/record_file.h"
#include "process/process_user.h"
#include "userbase/pair_locks.h"
#include "undo/undo_options.h"

namespace undo_exit {
constexpr int kDone = 0;
constexpr int kNotDone = 1;  // the host's files or the log could not be read or written
constexpr int kBadCommandLine = 2;
constexpr int kBreak = 255;  // a break stopped it, between two users or while it waited
}  // namespace undo_exit

// The moment the undo starts, for its line in the log.
struct UndoStart {
  CalendarDate today;
  ClockTime time;
};

// The whole program: `words` are the arguments after its name. The listing goes to `out`,
// messages to `err`; a break request sets `*breakFlag` (null: none), and is taken between two
// users or while a record is waited for: the undo then ends as it does after its last user, its
// end line saying so, and the result is kBreak. `waitClock` times that wait. The result is the
// exit status. A start before `built`, the day the program was built (BuildDate(); all zeros: none
// known), is warned of on `err`, and the undo goes on. Run as root (`user`), the undo works as the
// host's owner before it opens anything of the host. `*onlyListed` (where given) says whether
// the run only listed (--list, --list-users, --dry-run, --help, --version): a reader of such a
// listing may stop reading it early.
int RunUndo(FileSystem& files, ProcessUser& user, const std::vector<std::string>& words,
            const UndoStart& start, std::ostream& out, std::ostream& err,
            const volatile std::sig_atomic_t* breakFlag = nullptr,
            WaitClock& waitClock = SystemWaitClock(), const CalendarDate& built = CalendarDate{},
            bool* onlyListed = nullptr);
