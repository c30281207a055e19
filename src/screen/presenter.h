// Shows the console's model on the process's display: it hears every change and draws when it
// sees fit, and always once more at the end of the run.
#pragma once

#include <string_view>

#include "screen/console.h"

class Presenter : public ConsoleObserver {
 public:
  // Draws the final state and leaves the display usable for what follows the program.
  virtual void Finish() = 0;
};

// What happened to a terminal while the program ran on: job control and resizes.
struct TerminalNotices {
  bool stopRequested = false;  // the user asked to stop the process (Ctrl-Z)
  bool continued = false;      // it went on after a stop: what the terminal shows is not known
  bool resized = false;
  bool Any() const { return stopRequested || continued || resized; }
};

// Where a presenter's bytes go. A failed write is dropped: it never ends the run.
class TerminalOutput {
 public:
  virtual ~TerminalOutput() = default;
  virtual void Write(std::string_view bytes) = 0;
  // The display's size in cells; 80 x 25 when it cannot be told.
  virtual void Size(int* columns, int* rows) = 0;
  // What happened since the last time it was asked; a presenter asks at the start of each frame.
  virtual TerminalNotices TakeNotices() { return TerminalNotices{}; }
  // For a stop request, once the presenter has given the display back: gives back the terminal's
  // modes, stops the process until it is continued, and takes the modes again.
  virtual void Stop() {}
};
