// Text for a console window, which takes characters rather than bytes (the Windows console's
// WriteConsoleW): the programs write UTF-8, and it goes out as UTF-16, so that the console shows
// the bullets and the glyphs whatever its code page (437 or 850 in a default window). Each line
// end, "\n" or a CSV row's "\r\n", is one CR LF; any other CR goes on alone. A byte that is no
// UTF-8 (a host's name in code page 437, shown as it is stored) is its code-page-437 glyph. A
// character split between two writes waits for its last byte.
#pragma once

#include <streambuf>
#include <string>
#include <string_view>

// The console itself: the system's on Windows, a test's own in the tests.
class WideTextSink {
 public:
  virtual ~WideTextSink() = default;
  // False when the console did not take all of `text`.
  virtual bool Write(std::u16string_view text) = 0;
};

// A stream buffer that writes to the console (std::cout and std::cerr in a console window, or
// the purge's own lines there). Text is converted to UTF-16 and handed over at each flush, or
// sooner once a few thousand characters are waiting. A failed write is dropped; Lost() reports
// it.
class ConsoleTextBuffer : public std::streambuf {
 public:
  explicit ConsoleTextBuffer(WideTextSink& sink) : sink_(sink) {}
  ConsoleTextBuffer(const ConsoleTextBuffer&) = delete;
  ConsoleTextBuffer& operator=(const ConsoleTextBuffer&) = delete;

  // Passes on what is held: a character cut short as the glyphs of its bytes, a last CR alone.
  // False when something written did not reach the console.
  bool Finish();
  bool Lost() const { return lost_; }

 protected:
  std::streamsize xsputn(const char* bytes, std::streamsize count) override;
  int_type overflow(int_type byte) override;
  // Hands the console what is whole; -1 once something did not reach it.
  int sync() override;

 private:
  // Turns the bytes held into characters, up to a character or a CR whose end may come with
  // the next bytes (all of them when `last`).
  void Convert(bool last);
  void Flush();

  WideTextSink& sink_;
  std::string held_;       // bytes not yet turned into characters
  std::u16string waiting_;  // characters not yet handed to the console
  bool lost_ = false;
};
