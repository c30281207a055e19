// Standard output and standard error on Windows: the C runtime writes them in text mode, each LF
// as CR LF. A CR the program puts before an LF (a CSV row's end) is left out in front of it, so
// that no line ends with CR CR LF.
#include <iostream>

#include "hostfiles/standard_streams.h"
#include "text/line_end_filter.h"

struct StandardStreams::Filters {
  Filters() : output(std::cout.rdbuf()), error(std::cerr.rdbuf()) {}
  LineEndFilter output;
  LineEndFilter error;
  std::streambuf* outputSink = std::cout.rdbuf();
  std::streambuf* errorSink = std::cerr.rdbuf();
};

StandardStreams::StandardStreams() : filters_(new Filters()) {
  std::cout.rdbuf(&filters_->output);
  std::cerr.rdbuf(&filters_->error);
}

StandardStreams::~StandardStreams() {
  std::cout.flush();
  std::cerr.flush();
  filters_->output.Finish();
  filters_->error.Finish();
  std::cout.rdbuf(filters_->outputSink);
  std::cerr.rdbuf(filters_->errorSink);
}
