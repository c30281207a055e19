// Start-up: the banner, the usage text when an argument is missing, the two arguments read into
// the run state (host path with its separator, day count of 1 to 32767), and a system clock that
// gives a date before the program was built refused.
#pragma once

#include <string>
#include <vector>

#include "hostfiles/record_file.h"
#include "purge/run_state.h"
#include "screen/console.h"

// `words` are the arguments after the program's name; `today` is the system clock's date and
// `built` the day the program was built (all zeros: none known); `separator` is the file system's
// own, added to a host path written without "\\". The console must be initialised.
RunEnd StartUp(Console& console, const std::vector<std::string>& words, const CalendarDate& today,
               const CalendarDate& built, char separator, RunState& state);

// The drives of --drive mapped on `files`, or the line that says they cannot be (Windows).
RunEnd MapDrives(Console& console, FileSystem& files, const RunState& state);
