// Standard output and standard error as the programs that list and report write them (std::cout
// and std::cerr): while a StandardStreams lives, each line ends the system's way whether the
// program ended it with "\n" or, where a format asks for it, "\r\n" (a CSV row). On Windows that
// is exactly one CR LF, and a console window is handed the text as characters (UTF-16), not as
// bytes its code page would misread; elsewhere every byte and line end stays as written.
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

// Whether standard output goes to a pipe (or a socket) whose reader is gone: a listing whose
// reader stopped early (`| head`) could not be written to its end, which is no failure of the
// listing's, as for other Unix tools; a full disk or any other failure to write is. False where
// the system does not tell.
bool StandardOutputReaderGone();
