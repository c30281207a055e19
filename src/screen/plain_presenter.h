// The presenter for output that is not a terminal (a file, a pipe, a batch job's log): no control
// sequences; at the end, the written rows of the screen as plain UTF-8 lines.
#pragma once

#include <string>

#include "screen/console.h"
#include "screen/presenter.h"

class PlainPresenter : public Presenter {
 public:
  PlainPresenter(const Console& console, TerminalOutput& output)
      : console_(console), output_(output) {}

  // The model is read at the end alone.
  bool FrameDue(bool) override { return false; }
  void Present() override {}
  void Finish() override;

 private:
  const Console& console_;
  TerminalOutput& output_;
};

// The presenter for a program that writes its own output in place of the screen: shows nothing.
class SilentPresenter : public Presenter {
 public:
  bool FrameDue(bool) override { return false; }
  void Present() override {}
  void Finish() override {}
};

// The rows from the first written one to the last, glyphs in UTF-8, trailing blanks removed, each
// ended by a line feed.
std::string PlainScreenText(const Console& console);
