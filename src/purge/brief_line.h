// The one line of "dormcut --brief": how the run ended, in plain text for a nightly job's journal,
// in place of the screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "purge/command_line.h"
#include "purge/run_log.h"
#include "purge/run_state.h"
#include "screen/console.h"
#include "userbase/walk.h"

// What the line says beside the run's end.
struct BriefRun {
  std::string hostPath;  // PATH and DAYS as they were given
  std::string days;
  WalkTotals totals;     // the scan's counts where it stopped
  int32_t run = 0;       // the run's number in the purge log; 0: no start line written there
  std::string logName;
  // Where the user base lies when it is not under PATH ("user base in /srv/data/ (named in
  // tarnwick.dat)"); empty when it is.
  std::string userBase;
  std::vector<std::string> keptNowhere;  // the --keep words that no user matched
  // A dry run: its counts are what the purge would do, and `brake` is the brake's answer.
  bool dryRun = false;
  std::string brake;
};

// "dormcut: PATH DAYS: " and the end: the counts (a dry run's: "dry run: N scanned, M would be
// deleted, ..., nothing written" and the brake's answer), the error in `end.why` (the brake's
// refusal among them), a runtime error's message or the break, then the user base's note, the
// --keep words that matched nobody ("; no user matches --keep W, V") and "; run N in LOG" when the
// log holds the run. One line, ended by a line feed; every control byte is shown as its glyph.
std::string BriefLine(const RunEnd& end, const BriefRun& run);

// What --brief writes for the run of `line` that ended with `end`: the screen as plain lines for
// what is no purge (--help, --version, a bad command line), otherwise the run's one line, with
// the counts and the run's number from `log` (finished or not), and what `notes` holds.
std::string BriefOutput(const PurgeCommandLine& line, const RunEnd& end, const RunLog& log,
                        const Console& screen, const RunNotes& notes = RunNotes());
