// A wait clock for tests: no time passes but the sleeps asked for, and each sleep can run a
// check or a change of the files first (what another program does meanwhile).
#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include "userbase/pair_locks.h"

class StepClock final : public WaitClock {
 public:
  std::chrono::steady_clock::time_point Now() override { return now_; }
  void Sleep(std::chrono::milliseconds pause) override {
    sleeps.push_back(pause);
    if (onSleep) onSleep(static_cast<int>(sleeps.size()));
    now_ += pause;
  }
  std::chrono::milliseconds Slept() const {
    std::chrono::milliseconds total{0};
    for (auto pause : sleeps) total += pause;
    return total;
  }

  std::vector<std::chrono::milliseconds> sleeps;
  // Runs at the start of the nth sleep (counted from 1).
  std::function<void(int)> onSleep;

 private:
  std::chrono::steady_clock::time_point now_{};
};
