// The purge log cut, as dormcut-undo --prune-before N (or --prune-age DAYS) cuts it: the runs
// before run N are dropped whole, but for those an undo could still need. A purge that is not yet
// fully undone (a user it deleted is, as the log tells, neither restored since nor deleted again
// by a later purge: PurgesLeft) is kept, with the undos of it; so is every run of another host
// that shares the log, which that host's own cut decides on, and the log's last run, whose number
// the next run follows. --prune-undoable drops those before N too.
//
// The cut runs under the run lock and the log lock, after the log's last run was recovered, so no
// purge or undo appends meanwhile. The lines kept are written, byte for byte, to a new file beside
// the log (NAME.cut, made by whoever the undo works as: the host's owner when root runs it, with
// the log's permission bits), which is put on the disk and then renamed over the log in one step,
// the directory put on the disk after it. A cut that fails before that rename leaves the log as
// it was, NAME.cut removed; after it, the log is the cut one. The runs keep their numbers: a cut
// log goes on from its last run, which it always keeps.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "dates/inactivity.h"
#include "hostfiles/record_file.h"
#include "purgelog/log_reading.h"
#include "text/short_text.h"

struct CutAsked {
  int32_t before = 0;       // --prune-before N: the runs before N; 0 for --prune-age
  int32_t age = -1;         // --prune-age DAYS: the runs before the first that started within
                            // the last DAYS days (on `today` or the DAYS days before)
  bool undoableToo = false;  // --prune-undoable
  bool dryRun = false;       // say what would be cut, and write nothing
  CalendarDate today;
};

// The log as the undo opened it for the cut.
struct LogToCut {
  FileSystem& files;
  ShortText name;
  // The log's lines as they are read to choose, the rotated log's before them (rotated_log.h),
  // read from `from` on; and the log itself, open (and locked, unless a dry run), or null.
  TextFile& reading;
  LogPlace from;
  std::unique_ptr<TextFile>& log;
  std::string dataPath;  // the host's user base
  int32_t records = 0;   // the records both of its files hold
};

// Cuts the log as asked; says what it dropped and kept on `out` ("cut the log NAME before run 41:
// 38 runs dropped (123456 bytes), 22 kept"), or why it could not on `err` after `program`. The
// answer is the exit status: 0 also when there was nothing to drop, 1 when the log could not be
// read, written or renamed (nothing changed then), or changed while it was cut. The log is closed
// (`log` reset) once it was renamed over.
int CutTheLog(LogToCut& cut, const CutAsked& asked, std::ostream& out, std::ostream& err,
              const char* program);
