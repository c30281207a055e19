/*
 * Turns three signals into one flag that stays set until it is cleared, so several signals before
 * a clear count as one break.
 */
#include <signal.h>

#include <csignal>
#include <cstring>
#include <initializer_list>

#include "process/break_signals.h"

namespace {

volatile std::sig_atomic_t breakRequested = 0;

extern "C" void OnBreakSignal(int) { breakRequested = 1; }

}  // namespace

void WatchForBreaks() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnBreakSignal;
  sigemptyset(&action.sa_mask);
  // A slow read or write interrupted by the handler is restarted where the system allows it,
  // instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaction(number, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

const volatile std::sig_atomic_t& BreakRequestFlag() { return breakRequested; }

void ClearBreakRequest() { breakRequested = 0; }
