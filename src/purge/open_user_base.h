// The purge's opening of the user base: its files and the run lock, with the line that says what
// kept the run from going on.
#pragma once

#include <memory>

#include "purge/run_state.h"
#include "screen/console.h"
#include "userbase/open_host.h"
#include "userbase/run_lock.h"

// Opens the user base for the purge, for reading and writing (for reading alone in a dry run): a
// file that will not open ends the run with a line naming it; a configuration file that cannot be
// read whole is fatal. Run as root (`user`), the run works as the host's owner from then on, and
// a switch that fails ends it with a line.
RunEnd OpenUserBase(Console& console, FileSystem& files, ProcessUser& user, const RunState& state,
                    UserBase& base);

// The purge's run lock: when another program holds it, the run ends with a line saying so (exit
// status 1), having written nothing; so does users.dat that will not open again as the file
// opened before (replaced by a link or another file since: "error opening"); a lock that fails
// otherwise is fatal.
RunEnd LockUserBase(Console& console, FileSystem& files, const UserBase& base,
                    std::unique_ptr<RecordFile>* lock);
