// What one purge run knows from start-up to its end, and how it ends.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dates/inactivity.h"
#include "hostfiles/drive_map.h"
#include "process/runtime_error.h"
#include "purge/brake.h"
#include "purge/call_sites.h"
#include "text/short_text.h"
#include "userbase/keep_list.h"
#include "userbase/step_outcome.h"
#include "userbase/walk.h"

struct RunState {
  CalendarDate today;           // read once at start-up
  ShortText todayText;          // today as MM-DD-YY
  ShortText hostPath;           // first argument, ending in a separator
  std::string hostPathGiven;    // first argument as it was given
  int16_t daysThreshold = 0;    // second argument
  // The purge log: none, the one given with --log, or (empty) dormcut.log beside users.dat.
  bool noLog = false;
  ShortText logName;
  DriveMap drives;              // --drive: drive letters mapped to the system's directories
  KeepList keep;                // --keep: the users never deleted, by record number or name
  MaxDelete maxDelete;          // --max-delete: the brake
  bool dryRun = false;          // --dry-run: the files opened for reading, nothing written
};

// What a run found on its way that its one --brief line tells, beside its counts.
struct RunNotes {
  ShortText dataElsewhere;               // the data directory, when it does not lie in PATH
  std::vector<std::string> keptNowhere;  // the --keep words that no user matched
  // A dry run that ran to its end: its counts, and the brake's answer when it had one.
  bool dryRun = false;
  WalkTotals wouldBe;
  std::string brake;
};

// The exit statuses of a run that the program ends itself; a fatal error ends with its error
// number.
namespace run_exit {
constexpr int kDone = 0;            // the scan reached its summary; --help; --version
constexpr int kNotDone = 1;         // the host's files would not open or could not be read
                                    // through, or the purge log could not be written
constexpr int kBadCommandLine = 2;
constexpr int kBreak = 255;         // a break was taken
}  // namespace run_exit

// How a part of the run ended. `goesOn` is true when the run goes on to its next part; otherwise
// the process ends with `exitStatus`, after the runtime-error message when `fatal` is set.
// `broken` is a break the console took: the run ends with kBreak wherever it stood. `why` is the
// error of a run that stopped itself, in one plain line without the bullet (the line of --brief).
struct RunEnd {
  bool goesOn = false;
  int exitStatus = 0;
  bool fatal = false;
  CodeLocation where;
  bool broken = false;
  std::string why;

  static RunEnd GoOn() { return RunEnd{true, 0, false, {}, false, {}}; }
  static RunEnd Stop(int status, std::string why = "") {
    return RunEnd{false, status, false, {}, false, std::move(why)};
  }
  static RunEnd Fatal(int error, CodeLocation where) {
    return RunEnd{false, error, true, where, false, {}};
  }
  // The file operation that failed, as the user base's layers answer it, with its error at the
  // operation's place (call_sites.h).
  static RunEnd Fatal(const StepOutcome& failed) {
    return Fatal(failed.Error(), CallSite(failed.step));
  }
  static RunEnd Break() { return RunEnd{false, run_exit::kBreak, false, {}, true, {}}; }
};
