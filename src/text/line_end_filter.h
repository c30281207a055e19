// A stream buffer in front of another that passes on every byte but the CR of each CR LF, for a
// sink that writes each LF as CR LF itself (standard output and standard error in the C runtime's
// text mode on Windows): a line ended with "\n" and one ended with "\r\n" (a CSV row) then both
// come out ended with exactly one CR LF. Every other CR, alone or before another CR, goes on.
#pragma once

#include <streambuf>

class LineEndFilter : public std::streambuf {
 public:
  explicit LineEndFilter(std::streambuf* sink) : sink_(sink) {}
  LineEndFilter(const LineEndFilter&) = delete;
  LineEndFilter& operator=(const LineEndFilter&) = delete;

  // Passes on a CR written last, which no LF followed, and flushes the sink; false when the sink
  // did not take it all.
  bool Finish();

 protected:
  std::streamsize xsputn(const char* bytes, std::streamsize count) override;
  int_type overflow(int_type byte) override;
  // Flushes the sink. A CR written last stays held: the LF that would end its line may follow.
  int sync() override;

 private:
  bool Pass(const char* bytes, std::streamsize count);

  std::streambuf* sink_;
  bool heldCr_ = false;
};
