// dormcut PATH DAYS: marks as deleted every user of a TARNWICK host who has not called for at
// least DAYS days.
#include <cstdio>
#include <string>
#include <vector>

#include "dates/clock.h"
#include "hostfiles/record_file_system.h"
#include "purge/run.h"
#include "screen/process_console.h"

int main(int argc, char** argv) {
  CalendarDate today;
  if (!ReadToday(&today)) {
    std::fputs("dormcut: the system clock gives no local date\n", stderr);
    return 1;
  }
  std::unique_ptr<ProcessConsole> processConsole = ProcessConsole::Open();
  std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::unique_ptr<FileSystem> files = NewSystemFileSystem();
  const RunEnd end = RunPurge(processConsole->Screen(), *files, words, today);
  processConsole->Finish();
  if (end.fatal) processConsole->WritePlain(RuntimeErrorText(end.exitStatus, end.where));
  // The files are as the run left them; a screen that did not reach standard output is no success.
  const std::string lost = processConsole->OutputLost();
  if (!lost.empty()) {
    std::fprintf(stderr, "dormcut: standard output could not be written (%s)\n", lost.c_str());
    if (end.exitStatus == run_exit::kDone) return run_exit::kNotDone;
  }
  return end.exitStatus;
}
