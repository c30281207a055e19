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

// Where a presenter's bytes go. A failed write is dropped: it never ends the run.
class TerminalOutput {
 public:
  virtual ~TerminalOutput() = default;
  virtual void Write(std::string_view bytes) = 0;
  // The display's size in cells; 80 x 25 when it cannot be told.
  virtual void Size(int* columns, int* rows) = 0;
};
