// The presenter for an interactive terminal: ECMA-48 sequences and UTF-8 glyphs. Until the first
// clear, output flows below the shell prompt like any console program's; after it, the 80 x 25
// grid sits at the top left. Only cells that differ from the terminal are drawn, at a bounded
// rate and always at the end. With NO_COLOR set, no colours are sent.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "screen/presenter.h"
#include "screen/presenter_core.h"

// What leaves a terminal in its own colours with its cursor shown, as every end and every stop
// leaves it.
constexpr char kTerminalGivenBack[] = "\x1b[0m\x1b[?25h";

class AnsiPresenter : public Presenter {
 public:
  static constexpr std::chrono::milliseconds kInterval{50};

  AnsiPresenter(const Console& console, TerminalOutput& output,
                std::chrono::milliseconds interval = kInterval, bool colours = true);

  bool FrameDue(bool readClock) override { return core_.Due(readClock); }
  void Present() override { Draw(); }
  void Finish() override;

  // Draws the differences now, whatever the time, after following a clear or scroll of the model
  // and handling what happened to the terminal (a stop, a resize).
  void Draw();

 private:
  void FollowNews();
  void Attend(const TerminalNotices& notices);
  // After a stop or a resize: whatever ran meanwhile may have written on the terminal.
  void ShowAgain();
  // Blanks the terminal in its own colours, with its cursor at the top left.
  void ClearTerminal();
  void MoveTo(int column, int row);
  void SetAttribute(uint8_t attribute);
  void ShowCursor(bool visible);

  const Console& console_;
  TerminalOutput& output_;
  PresenterCore core_;
  bool colours_;
  std::string pending_;  // bytes of the frame being drawn
  // Where the terminal's cursor stands, in the model's cells; in the flowing mode the row is
  // relative (it may fall above row 1 when the model scrolls). 0 for a column that is not known.
  int cursorColumn_ = 1;
  int cursorRow_ = 1;
  int attribute_ = -1;  // the colours last set on the terminal; -1 when not known
  int cursorVisible_ = -1;
  int columns_ = kScreenColumns;
  int rows_ = kScreenRows;
};
