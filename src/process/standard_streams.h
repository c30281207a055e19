// Standard output and standard error (std::cout and std::cerr) for the programs that print
// listings. While a StandardStreams lives, every line ends the system's way, whether the program
// wrote "\n" or "\r\n" (a CSV row). On Windows that means exactly one CR LF, and a console window
// gets UTF-16 text rather than bytes its code page would misread; elsewhere nothing is changed.
#pragma once

#include <memory>

class StandardStreams {
 public:
  // After std::ios::sync_with_stdio, which gives the streams buffers of their own. On POSIX,
  // SIGPIPE is ignored from here on: a write to a closed pipe fails, as StandardOutputReaderGone
  // tells.
  StandardStreams();
  // Passes on what is left and puts the streams' own buffers back; a failure to write is seen
  // on the streams before then (a flush and a test of std::cout).
  ~StandardStreams();
  StandardStreams(const StandardStreams&) = delete;
  StandardStreams& operator=(const StandardStreams&) = delete;

 private:
  struct Filters;
  std::unique_ptr<Filters> filters_;
};

// Whether standard output is a pipe (or socket) whose reader has gone. Like other Unix tools, a
// listing cut short this way (`| head`) is not an error, while a full disk or any other write
// failure is. False where the system cannot tell.
bool StandardOutputReaderGone();
