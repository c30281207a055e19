// A console program for the break tests: it writes "ready", stays silent for a moment, writes
// "after the pause" and then ticks until a break request ends it, as a program ends its run once
// the console has taken the break. With --pause-until-break the silence lasts until a break
// request has come (a slow operation that writes nothing), however long the machine takes to send
// one. It holds no record lock: it asks for a frame after every output.
#include <chrono>
#include <cstring>
#include <thread>

#include "process/break_signals.h"
#include "process/process_console.h"

namespace {

int EndAfterBreak(ProcessConsole& processConsole) {
  processConsole.Finish();
  return 255;
}

void Shown(Console& console) {
  if (console.FrameDue(false)) console.Present();
}

}  // namespace

int main(int argc, char** argv) {
  const bool untilBreak = argc > 1 && std::strcmp(argv[1], "--pause-until-break") == 0;
  std::unique_ptr<ProcessConsole> processConsole = ProcessConsole::Open();
  Console& console = processConsole->Screen();
  console.PutText("ready");
  console.NewLine();
  Shown(console);
  if (console.BreakTaken()) return EndAfterBreak(*processConsole);
  if (untilBreak) {
    // Only looked at, never acted on here: the console acts on it at its next output.
    for (int wait = 0; wait < 6000 && BreakRequestFlag() == 0; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  }
  console.PutText("after the pause");
  console.NewLine();
  Shown(console);
  if (console.BreakTaken()) return EndAfterBreak(*processConsole);
  for (long tick = 0; tick < 2000000; ++tick) {
    console.PutText("tick ");
    Shown(console);
    if (console.BreakTaken()) return EndAfterBreak(*processConsole);
    if (tick % 1000 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  processConsole->Finish();
  return 0;
}
