// The Windows console window as the programs' text reaches it: characters through WriteConsoleW,
// never bytes in a code page. Included only by the Windows files.
#pragma once

#include <windows.h>

#include <string_view>

#include "text/console_text.h"

// True when `handle` is a console window's screen buffer (not a file, a pipe or NUL).
bool IsConsoleHandle(HANDLE handle);

class ConsoleWindowText final : public WideTextSink {
 public:
  explicit ConsoleWindowText(HANDLE console) : console_(console) {}
  bool Write(std::u16string_view text) override;

 private:
  HANDLE console_;
};
