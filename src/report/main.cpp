// dormcut-report PATH DAYS: lists what "dormcut PATH DAYS" would do today, without writing.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "dates/build_date.h"
#include "dates/clock.h"
#include "hostfiles/record_file_system.h"
#include "process/process_user.h"
#include "process/program_words.h"
#include "process/standard_streams.h"
#include "report/profile.h"
#include "report/report.h"

namespace {

int Main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const StandardStreams lineEnds;
  const std::vector<std::string> words = ProgramWords(argc, argv);
  std::unique_ptr<FileSystem> files = NewSystemFileSystem();
  std::unique_ptr<ProcessUser> user = NewSystemProcessUser();
  CalendarDate today;
  if (!ReadToday(&today)) {
    std::cerr << "dormcut-report: the system clock gives no local date\n";
    return 1;
  }
  const bool blockBars = ProfileBlocksFit(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"),
                                          std::getenv("LANG"), std::getenv("NO_COLOR"));
  const int status =
      RunReport(*files, *user, words, today, std::cout, std::cerr, BuildDate(), blockBars);
  std::cout.flush();
  // A listing whose reader stopped early (`dormcut-report PATH 90 | head`) is done.
  if (!std::cout && !StandardOutputReaderGone()) {
    std::cerr << "dormcut-report: the listing could not be written\n";
    return status == 0 ? 1 : status;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Running out of memory ends the run with a message rather than an abort, so that everything
  // the run opened is closed properly on the way out.
  try {
    return Main(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("dormcut-report: out of memory (error 8): the run was stopped\n", stderr);
    return 1;
  }
}
