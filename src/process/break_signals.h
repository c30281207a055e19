// Break requests: the break key (Ctrl-C, Ctrl-Break) and the signals or console events that stand
// for it set one flag, which the program tests where a break may take effect and nowhere else.
#pragma once

#include <csignal>

// Starts watching for break requests (on POSIX SIGINT, SIGTERM and SIGHUP; SIGPIPE is ignored,
// so a write to a closed pipe fails instead of ending the process).
void WatchForBreaks();
// The flag a break request sets; reading it costs no more than a load.
const volatile std::sig_atomic_t& BreakRequestFlag();
void ClearBreakRequest();
