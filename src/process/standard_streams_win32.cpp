// Standard output and standard error on Windows. A console window is handed characters
// (WriteConsoleW), so that it shows what the programs write whatever its code page. A file or a
// pipe gets the bytes through the C runtime, in text mode, which writes each LF as CR LF: a CR
// the program puts before an LF (a CSV row's end) is left out in front of it, so that no line ends
// with CR CR LF.
#include <windows.h>

#include <iostream>

#include "process/standard_streams.h"
#include "process/windows_console.h"
#include "text/console_text.h"
#include "text/line_end_filter.h"

namespace {

// One stream's way out: the console's characters, or the bytes with their line ends filtered.
class StreamSink {
 public:
  StreamSink(std::ostream& stream, DWORD handle)
      : stream_(stream), found_(stream.rdbuf()), console_(GetStdHandle(handle)),
        text_(console_), filter_(found_) {
    if (IsConsoleHandle(GetStdHandle(handle))) {
      stream_.rdbuf(&text_);
      toConsole_ = true;
    } else {
      stream_.rdbuf(&filter_);
    }
  }
  StreamSink(const StreamSink&) = delete;
  StreamSink& operator=(const StreamSink&) = delete;

  // Passes on what is left and puts the stream's own buffer back.
  void Finish() {
    stream_.flush();
    const bool passed = toConsole_ ? text_.Finish() : filter_.Finish();
    stream_.rdbuf(found_);
    if (!passed) stream_.setstate(std::ios::badbit);
  }

 private:
  std::ostream& stream_;
  std::streambuf* found_;
  ConsoleWindowText console_;
  ConsoleTextBuffer text_;
  LineEndFilter filter_;
  bool toConsole_ = false;
};

}  // namespace

struct StandardStreams::Filters {
  StreamSink output{std::cout, STD_OUTPUT_HANDLE};
  StreamSink error{std::cerr, STD_ERROR_HANDLE};
};

StandardStreams::StandardStreams() : filters_(new Filters()) {}

StandardStreams::~StandardStreams() {
  filters_->output.Finish();
  filters_->error.Finish();
}

bool StandardOutputReaderGone() {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == INVALID_HANDLE_VALUE || GetFileType(output) != FILE_TYPE_PIPE) return false;
  // A write of no bytes to a pipe whose reader has closed it fails as the pipe's end.
  DWORD written = 0;
  if (WriteFile(output, "", 0, &written, nullptr)) return false;
  const DWORD error = GetLastError();
  return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE;
}
