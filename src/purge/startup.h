// Start-up: the banner, the usage text when an argument is missing, and the two arguments read
// into the run state (host path with its separator, day count of at least one).
#pragma once

#include <string>
#include <vector>

#include "purge/run_state.h"
#include "screen/console.h"

// The host path with a separator at its end: "\" unless the text is written with "/" alone.
ShortText AddBackslash(const ShortText& path);

// `words` are the arguments after the program's name. The console must be initialised.
RunEnd StartUp(Console& console, const std::vector<std::string>& words, const CalendarDate& today,
               RunState& state);
