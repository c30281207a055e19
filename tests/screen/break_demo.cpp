// A console program for the break tests: it writes "ready", stays silent for a moment, writes
// "after the pause" and then ticks until a break request ends it, as a program ends its run once
// the console has taken the break.
#include <chrono>
#include <thread>

#include "screen/process_console.h"

namespace {

int EndAfterBreak(ProcessConsole& processConsole) {
  processConsole.Finish();
  return 255;
}

}  // namespace

int main() {
  std::unique_ptr<ProcessConsole> processConsole = ProcessConsole::Open();
  Console& console = processConsole->Screen();
  console.PutText("ready");
  console.NewLine();
  if (console.BreakTaken()) return EndAfterBreak(*processConsole);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  console.PutText("after the pause");
  console.NewLine();
  if (console.BreakTaken()) return EndAfterBreak(*processConsole);
  for (long tick = 0; tick < 2000000; ++tick) {
    console.PutText("tick ");
    if (console.BreakTaken()) return EndAfterBreak(*processConsole);
    if (tick % 1000 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  processConsole->Finish();
  return 0;
}
