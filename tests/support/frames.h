// What an observer of the console sees each time it looks, for tests that set a console whose
// output is held back against one written at once.
#pragma once

#include <string>
#include <vector>

#include "screen/console.h"

// Every row's characters and attributes, the cursor and the current attribute, as text.
using Frame = std::string;
Frame FrameOf(const Console& console);

// Looks at the model at every `every`-th change (the `every`-th, twice that, ...; never at 0) and
// keeps what it saw; counts bells.
class FrameWatcher : public ConsoleObserver {
 public:
  FrameWatcher(const Console& console, int every) : console_(console), every_(every) {}
  void Changed() override {
    if (Due()) Look();
  }
  bool WouldLook() override { return Due(); }
  void Look() override { frames.push_back(FrameOf(console_)); }
  void Cleared() override {}
  void Scrolled() override {}
  void Bell() override { ++bells; }

  std::vector<Frame> frames;
  int bells = 0;

 private:
  bool Due() { return every_ > 0 && ++changes_ % every_ == 0; }

  const Console& console_;
  int every_;
  int changes_ = 0;
};

// Empty when both watchers saw the same frames; else the first that differs, and the other's.
std::string FrameDifference(const FrameWatcher& actual, const FrameWatcher& expected);
