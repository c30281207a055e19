// What a presenter sees each time the program asks it to draw, for tests that set a console whose
// output is kept aside against one written at once.
#pragma once

#include <string>
#include <vector>

#include "screen/console.h"

// Every row's characters and attributes, the cursor and the current attribute, as text.
using Frame = std::string;
Frame FrameOf(const Console& console);

// A presenter that finds a frame due at every `every`-th ask (the `every`-th, twice that, ...;
// never at 0) and keeps what the model showed at each frame it was asked for.
class FrameWatcher : public Presenter {
 public:
  FrameWatcher(const Console& console, int every) : console_(console), every_(every) {}
  bool FrameDue(bool) override { return every_ > 0 && ++asks_ % every_ == 0; }
  void Present() override { frames.push_back(FrameOf(console_)); }
  void Finish() override {}

  std::vector<Frame> frames;

 private:
  const Console& console_;
  int every_;
  int asks_ = 0;
};

// Empty when both watchers saw the same frames; else the first that differs, and the other's.
std::string FrameDifference(const FrameWatcher& actual, const FrameWatcher& expected);
