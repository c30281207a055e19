// The presenter for an interactive terminal: ECMA-48 sequences and UTF-8 glyphs. Until the first
// clear the output flows below the shell prompt like any console program's; from then on the
// 80 x 25 grid stands at the top left. It draws only what differs from what the terminal already
// shows, at most once per interval while the model keeps changing, and always at the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "screen/presenter.h"
#include "screen/presenter_core.h"

class AnsiPresenter : public Presenter {
 public:
  AnsiPresenter(const Console& console, TerminalOutput& output,
                std::chrono::milliseconds interval = std::chrono::milliseconds(50));

  void Changed() override {
    if (core_.Changed()) Draw();
  }
  void Cleared() override;
  void Scrolled() override {
    if (core_.Scrolled()) --cursorRow_;
  }
  void Bell() override { core_.Bell(); }
  void Finish() override;

  // Draws what differs now, whatever the time.
  void Draw();

 private:
  void MoveTo(int column, int row);
  void SetAttribute(uint8_t attribute);
  void ShowCursor(bool visible);

  const Console& console_;
  TerminalOutput& output_;
  PresenterCore core_;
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
