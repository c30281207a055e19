// Draws the console's model on the process's display. Only the program calls it, never the
// console or the libraries below, and only where it holds no record lock: drawing a frame can
// block on a stopped terminal or stop the process itself. It draws at a bounded rate, and always
// once more at the end of the run.
#pragma once

#include <string_view>

class Presenter {
 public:
  virtual ~Presenter() = default;
  // Whether a frame is due: the program has asked since the last frame and the interval has
  // passed. Cheap enough to ask for every user: the clock is read on the first ask after a frame
  // and then on every 32nd, or at once with `readClock` (after a slow step such as a batch's
  // writes or a sleep).
  virtual bool FrameDue(bool readClock) = 0;
  // Draws what differs from what the display shows, whatever the time, having first acted on
  // what happened to the display meanwhile (a stop request, a continue, a resize).
  virtual void Present() = 0;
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
  // Handles a stop request after the presenter has restored the display: restores the
  // terminal's modes, stops the process until it is continued, then takes the modes again.
  virtual void Stop() {}
};
