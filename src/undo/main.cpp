// dormcut-undo PATH: takes back the latest purge of a TARNWICK host that dormcut recorded in its
// log, deleted users and is not yet undone (or another with --run N).
#include <cstdio>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "dates/build_date.h"
#include "dates/clock.h"
#include "hostfiles/record_file_system.h"
#include "process/break_signals.h"
#include "process/process_user.h"
#include "process/program_words.h"
#include "process/standard_streams.h"
#include "undo/undo.h"

namespace {

int Main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const StandardStreams lineEnds;
  const std::vector<std::string> words = ProgramWords(argc, argv);
  UndoStart start;
  if (!ReadNow(&start.today, &start.time)) {
    std::cerr << "dormcut-undo: the system clock gives no local date\n";
    return 1;
  }
  // A break sets the flag the undo is handed: it is taken between two users or while a record is
  // waited for, never between the two writes of one, and the undo ends by itself.
  WatchForBreaks();
  std::unique_ptr<FileSystem> files = NewSystemFileSystem();
  std::unique_ptr<ProcessUser> user = NewSystemProcessUser();
  bool onlyListed = false;
  const int status = RunUndo(*files, *user, words, start, std::cout, std::cerr,
                             &BreakRequestFlag(), SystemWaitClock(), BuildDate(), &onlyListed);
  std::cout.flush();
  // A listing whose reader stopped early (`dormcut-undo --list PATH | head`) is done.
  if (!std::cout && !(onlyListed && StandardOutputReaderGone())) {
    std::cerr << "dormcut-undo: the listing could not be written\n";
    return status == 0 ? 1 : status;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Memory that cannot be had ends the run with a message of its own, never with an abort: what
  // the run had opened is closed on the way out (the terminal given back, the locks let go of),
  // and a run stopped before its end line is recovered by the next.
  try {
    return Main(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("dormcut-undo: out of memory (error 8): the run was stopped\n", stderr);
    return 1;
  }
}
