// Standard output and standard error on POSIX: bytes go out as written, and a closed pipe is a
// write that fails.
#include "process/standard_streams.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

struct StandardStreams::Filters {};

// A write to a pipe whose reader is gone fails (EPIPE) instead of ending the process, so that
// the program sees it and ends as it chooses.
StandardStreams::StandardStreams() { std::signal(SIGPIPE, SIG_IGN); }
StandardStreams::~StandardStreams() = default;

bool StandardOutputReaderGone() {
  struct stat info;
  if (fstat(STDOUT_FILENO, &info) != 0 || !(S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))) {
    return false;
  }
  // The writing end of a pipe whose reader has closed it polls as an error (a socket as hung up).
  struct pollfd output = {STDOUT_FILENO, POLLOUT, 0};
  return poll(&output, 1, 0) == 1 && (output.revents & (POLLERR | POLLHUP)) != 0;
}
