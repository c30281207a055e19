#include <windows.h>

#include <csignal>

#include "process/break_signals.h"

namespace {

// Set by the control handler, which the system runs on a thread of its own; the program's thread
// only ever loads it.
volatile std::sig_atomic_t breakRequested = 0;

// How long the handler of a close or shutdown request waits for the program to end its run at
// its next output. Windows kills a console program about 5 seconds after such a request anyway.
// A run normally stops far sooner (a lock wait gives up at its next try, a batch's writes take
// milliseconds); if it does not (a very slow sync), the process is killed and the next start
// recovers the run, as after any kill.
constexpr DWORD kCloseGraceMilliseconds = 5000;

BOOL WINAPI OnConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      breakRequested = 1;
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      breakRequested = 1;
      Sleep(kCloseGraceMilliseconds);
      return TRUE;
    case CTRL_LOGOFF_EVENT:
      // Only a program outside the user's session hears this (a scheduled job): another user's
      // logoff is not a reason to stop.
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void WatchForBreaks() {
  // A parent that started us with Ctrl-C ignored does not take the break key away.
  SetConsoleCtrlHandler(nullptr, FALSE);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

const volatile std::sig_atomic_t& BreakRequestFlag() { return breakRequested; }

void ClearBreakRequest() { breakRequested = 0; }
