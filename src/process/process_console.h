// The console of this process: the screen model shown on standard output (a terminal gets a live
// display, anything else a plain copy of the screen at the end), with break requests taken from
// the keyboard or from the signals that stand for it. A break only shows on the screen and marks
// the console (Console::BreakTaken); the program ends its run itself.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "screen/console.h"

// What of the screen reaches standard output.
enum class ConsoleOutput {
  kScreen,   // a live display on a terminal, the final screen as plain lines anywhere else
  kOwnLine,  // nothing, not even on a terminal (whose modes stay as they are): the program writes
             // its own lines with WritePlain
};

class ProcessConsole {
 public:
  virtual ~ProcessConsole() = default;
  // Chooses the presenter once and starts watching for break requests. The console is initialised.
  static std::unique_ptr<ProcessConsole> Open(ConsoleOutput output = ConsoleOutput::kScreen);

  virtual Console& Screen() = 0;
  // Shows the final screen and gives the terminal back with its cursor visible and colours reset.
  virtual void Finish() = 0;
  // Bytes written to standard output unchanged, bypassing the console (the runtime-error
  // message).
  virtual void WritePlain(std::string_view bytes) = 0;
  // The program's own lines for standard output. Each line in `text` ends with a line feed, which
  // goes out as the platform's line end, as in the plain copy of the screen.
  virtual void WriteLines(std::string_view text) = 0;
  // Empty while every byte has reached standard output; otherwise why some did not. Lost output
  // does not stop the run.
  virtual std::string OutputLost() const = 0;
};
