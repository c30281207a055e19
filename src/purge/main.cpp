// dormcut PATH DAYS: marks as deleted every user of a TARNWICK host who has not called for at
// least DAYS days.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "dates/build_date.h"
#include "dates/clock.h"
#include "hostfiles/file_error_text.h"
#include "hostfiles/record_file_system.h"
#include "process/process_console.h"
#include "process/process_user.h"
#include "process/program_words.h"
#include "purge/brief_line.h"
#include "purge/run.h"
#include "purge/run_log.h"
#include "text/shown_text.h"

namespace {

// The purge log's end line did not go out: said on standard error, and the run is no success.
int LogLost(const RunLog& log, int error, int status) {
  std::fprintf(stderr, "dormcut: the purge log %s could not be written (%s, error %d)\n",
               ShownText(log.Name().View()).c_str(), FileErrorMeaning(error), error);
  return status == run_exit::kDone ? run_exit::kNotDone : status;
}

int Main(int argc, char** argv) {
  CalendarDate today;
  ClockTime now;
  if (!ReadNow(&today, &now)) {
    std::fputs("dormcut: the system clock gives no local date\n", stderr);
    return 1;
  }
  std::vector<std::string> words = ProgramWords(argc, argv);
  // --brief is known before the console is opened: nothing of the screen is to reach the output.
  const PurgeCommandLine line = ReadCommandLine(words);
  std::unique_ptr<ProcessConsole> processConsole =
      ProcessConsole::Open(line.brief ? ConsoleOutput::kOwnLine : ConsoleOutput::kScreen);
  std::unique_ptr<FileSystem> files = NewSystemFileSystem();
  std::unique_ptr<ProcessUser> user = NewSystemProcessUser();
  RunLog log(now);
  RunNotes notes;
  const RunEnd end = RunPurge(processConsole->Screen(), *files, *user, words, today, log,
                              SystemWaitClock(), BuildDate(), &notes);
  processConsole->Finish();
  if (line.brief) {
    processConsole->WriteLines(BriefOutput(line, end, log, processConsole->Screen(), notes));
  } else if (end.fatal) {
    processConsole->WritePlain(RuntimeErrorText(end.exitStatus, end.where));
  }
  int status = end.exitStatus;
  // The files are as the run left them; a screen that did not reach standard output is no success.
  // A break is said by its own status and its "^C" alone.
  const std::string lost = end.broken ? std::string() : processConsole->OutputLost();
  if (!lost.empty()) {
    std::fprintf(stderr, "dormcut: standard output could not be written (%s)\n", lost.c_str());
    if (status == run_exit::kDone) status = run_exit::kNotDone;
  }
  if (const int error = log.Finish(!lost.empty())) status = LogLost(log, error, status);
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
    std::fputs("dormcut: out of memory (error 8): the run was stopped\n", stderr);
    return 1;
  }
}
