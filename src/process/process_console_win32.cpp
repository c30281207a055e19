// The process's console on Windows. A console window gets the screen through the console API:
// cells written with their attribute bytes as Unicode glyphs, and the program's own lines as
// characters (WriteConsoleW). Anything else (a file, a pipe) gets the plain copy of the screen at
// the end, and the lines as their bytes. Ctrl-C, Ctrl-Break and the console's close request stand
// for the break key.
#include <windows.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "process/break_signals.h"
#include "process/process_console.h"
#include "process/windows_console.h"
#include "screen/plain_presenter.h"
#include "screen/presenter_core.h"
#include "text/console_text.h"
#include "text/cp437.h"

namespace {

bool IsConsole(HANDLE handle) { return IsConsoleHandle(handle); }

// Bytes to a file or pipe, as they are. A failed write is dropped: the run goes on without it.
// False when some bytes did not go out.
bool WriteBytes(HANDLE handle, std::string_view bytes) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return bytes.empty();
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

// The plain copy of the screen for a file or pipe, its lines ended the Windows way (CR LF).
class FileOutput : public TerminalOutput {
 public:
  explicit FileOutput(HANDLE handle) : handle_(handle) {}

  void Write(std::string_view bytes) override {
    std::string lines;
    lines.reserve(bytes.size() + bytes.size() / 40);
    for (char c : bytes) {
      if (c == '\n') lines += '\r';
      lines += c;
    }
    if (!WriteBytes(handle_, lines)) lost_ = true;
  }

  bool Lost() const { return lost_; }

  void Size(int* columns, int* rows) override {
    *columns = kScreenColumns;
    *rows = kScreenRows;
  }

 private:
  HANDLE handle_;
  bool lost_ = false;
};

// The model's attribute byte already has the console's layout (blue, green, red, intensity for
// the foreground, then the same for the background). Only bit 7 differs: blink in the model,
// bright background in the console. Blink cannot be shown, so the bit is dropped.
WORD ConsoleAttribute(uint8_t attribute) { return static_cast<WORD>(attribute & 0x7F); }

// Draws the model on a console screen buffer. Until the first clear, output flows at the
// console's cursor like any console program's (the buffer scrolls); after it, the 80 x 25 grid
// sits at the top left of the console's window. Only changed cells are written, at a bounded rate
// and always at the end. A console write can block (while text in the window is being selected),
// which is why the program asks for frames only while it holds no record lock.
class ConsoleApiPresenter : public Presenter {
 public:
  ConsoleApiPresenter(const Console& console, HANDLE output, const CONSOLE_SCREEN_BUFFER_INFO& info,
                      std::chrono::milliseconds interval = std::chrono::milliseconds(50))
      : console_(console), output_(output), core_(console, interval) {
    startAttribute_ = info.wAttributes;
    bufferColumns_ = info.dwSize.X;
    cursorY_ = info.dwCursorPosition.Y;
    CONSOLE_CURSOR_INFO cursor;
    if (GetConsoleCursorInfo(output_, &cursor)) cursorSize_ = cursor.dwSize;
    DWORD mode = 0;
    if (GetConsoleMode(output_, &mode)) processedOutput_ = (mode & ENABLE_PROCESSED_OUTPUT) != 0;
  }

  bool FrameDue(bool readClock) override { return core_.Due(readClock); }
  void Present() override { Draw(); }

  void Finish() override {
    core_.Touch();
    Draw();
    SetConsoleTextAttribute(output_, startAttribute_);
    ShowCursor(true);
  }

  // Draws what differs now, whatever the time, after following a clear or a scroll of the model.
  void Draw() {
    const PresenterCore::News news = core_.TakeNews();
    if (news.cleared) clearPending_ = true;
    cursorRow_ -= static_cast<int>(news.scrolled);
    if (!core_.StartFrame()) return;
    if (clearPending_) ClearWindow();
    const bool fullScreen = core_.FullScreen();
    const int lastRow = fullScreen ? windowRows_ : kScreenRows;
    const int lastColumn = fullScreen ? windowColumns_ : std::min(bufferColumns_, kScreenColumns);
    core_.ForEachChangedSpan(lastColumn, lastRow,
                             [&](int row, int first, int last) { WriteCells(row, first, last); });
    if (core_.TakeBell() && processedOutput_) {
      DWORD written = 0;
      WriteConsoleW(output_, L"\a", 1, &written, nullptr);
    }
    PlaceCursor();
    ShowCursor(console_.CursorVisible());
  }

 private:
  // Blanks the console's window in its own colours; the grid stands at its top left from here on.
  void ClearWindow() {
    clearPending_ = false;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(output_, &info)) return;
    originX_ = info.srWindow.Left;
    originY_ = info.srWindow.Top;
    const int width = info.srWindow.Right - info.srWindow.Left + 1;
    const int height = info.srWindow.Bottom - info.srWindow.Top + 1;
    windowColumns_ = std::max(0, std::min(width, kScreenColumns));
    windowRows_ = std::max(0, std::min(height, kScreenRows));
    for (int y = 0; y < height; ++y) {
      const COORD start{info.srWindow.Left, static_cast<SHORT>(originY_ + y)};
      DWORD done = 0;
      FillConsoleOutputCharacterW(output_, L' ', static_cast<DWORD>(width), start, &done);
      FillConsoleOutputAttribute(output_, startAttribute_, static_cast<DWORD>(width), start, &done);
    }
  }

  // The buffer row that shows the model's `row`, or -1 when it has scrolled off the top. For a
  // flowing row not reached yet, new lines are written first, so the buffer scrolls as it would
  // for any console program.
  int BufferRow(int row) {
    if (core_.FullScreen()) return originY_ + row - 1;
    if (row > cursorRow_) {
      // New lines come out blank in the console's own colours.
      SetConsoleTextAttribute(output_, startAttribute_);
      std::wstring lines;
      for (int i = cursorRow_; i < row; ++i) lines += L"\r\n";
      DWORD written = 0;
      WriteConsoleW(output_, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
      CONSOLE_SCREEN_BUFFER_INFO info;
      if (GetConsoleScreenBufferInfo(output_, &info)) {
        cursorY_ = info.dwCursorPosition.Y;
      } else {
        cursorY_ += row - cursorRow_;
      }
      cursorRow_ = row;
    }
    const int y = cursorY_ - (cursorRow_ - row);
    return y >= 0 ? y : -1;
  }

  void WriteCells(int row, int first, int last) {
    const int y = BufferRow(row);
    if (y < 0) return;
    const int count = last - first + 1;
    std::array<CHAR_INFO, kScreenColumns> cells;
    const ScreenRow& model = console_.Grid()[row - 1];
    for (int i = 0; i < count; ++i) {
      const Cell cell = model[first - 1 + i];
      cells[i].Char.UnicodeChar = static_cast<WCHAR>(Cp437CodePoint(cell.character));
      cells[i].Attributes = ConsoleAttribute(cell.attribute);
    }
    const int x = (core_.FullScreen() ? originX_ : 0) + first - 1;
    SMALL_RECT area{static_cast<SHORT>(x), static_cast<SHORT>(y), static_cast<SHORT>(x + count - 1),
                    static_cast<SHORT>(y)};
    WriteConsoleOutputW(output_, cells.data(), COORD{static_cast<SHORT>(count), 1}, COORD{0, 0}, &area);
  }

  void PlaceCursor() {
    int column = console_.CursorColumn();
    int row = console_.CursorRow();
    int x;
    if (core_.FullScreen()) {
      if (windowColumns_ == 0 || windowRows_ == 0) return;
      column = std::min(column, windowColumns_);
      row = std::min(row, windowRows_);
      x = originX_ + column - 1;
    } else {
      column = std::min(column, std::max(bufferColumns_, 1));
      x = column - 1;
    }
    const int y = BufferRow(row);
    if (y < 0) return;
    if (!core_.FullScreen()) {
      cursorRow_ = row;
      cursorY_ = y;
    }
    SetConsoleCursorPosition(output_, COORD{static_cast<SHORT>(x), static_cast<SHORT>(y)});
  }

  void ShowCursor(bool visible) {
    if (cursorVisible_ == static_cast<int>(visible)) return;
    CONSOLE_CURSOR_INFO cursor;
    cursor.dwSize = cursorSize_;
    cursor.bVisible = visible ? TRUE : FALSE;
    SetConsoleCursorInfo(output_, &cursor);
    cursorVisible_ = visible;
  }

  const Console& console_;
  HANDLE output_;
  PresenterCore core_;
  WORD startAttribute_ = 0x07;
  DWORD cursorSize_ = 25;
  bool processedOutput_ = true;
  bool clearPending_ = false;
  int bufferColumns_ = kScreenColumns;
  // The full screen's top left in the buffer and how much of the grid the window shows.
  int originX_ = 0;
  int originY_ = 0;
  int windowColumns_ = kScreenColumns;
  int windowRows_ = kScreenRows;
  // While output flows: the model row of the console's cursor (relative, so it goes above row 1
  // as the model scrolls) and its row in the buffer.
  int cursorRow_ = 1;
  int cursorY_ = 0;
  int cursorVisible_ = -1;
};

// The attribute of the cell under the console's cursor; the console's own text attribute when the
// cell cannot be read.
uint8_t AttributeUnderCursor(HANDLE output, const CONSOLE_SCREEN_BUFFER_INFO& info) {
  WORD attribute = info.wAttributes;
  DWORD read = 0;
  WORD cell = 0;
  if (ReadConsoleOutputAttribute(output, &cell, 1, info.dwCursorPosition, &read) && read == 1) {
    attribute = cell;
  }
  return static_cast<uint8_t>(attribute & 0xFF);
}

class Win32ProcessConsole : public ProcessConsole, public BreakSource {
 public:
  explicit Win32ProcessConsole(ConsoleOutput output)
      : output_(GetStdHandle(STD_OUTPUT_HANDLE)), input_(GetStdHandle(STD_INPUT_HANDLE)),
        fileOutput_(output_) {
    uint8_t attribute = 0x07;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (output == ConsoleOutput::kOwnLine) {
      presenter_.reset(new SilentPresenter());
    } else if (IsConsole(output_) && GetConsoleScreenBufferInfo(output_, &info)) {
      attribute = AttributeUnderCursor(output_, info);
      presenter_.reset(new ConsoleApiPresenter(console_, output_, info));
      liveDisplay_ = true;
    } else {
      presenter_.reset(new PlainPresenter(console_, fileOutput_));
    }
    // Only a live display is asked to draw while the run goes on.
    if (liveDisplay_) console_.SetPresenter(presenter_.get());
    console_.SetBreakSource(this);
    WatchForBreaks();
    console_.Initialise(attribute);
  }

  Console& Screen() override { return console_; }

  void Finish() override {
    if (finished_) return;
    finished_ = true;
    presenter_->Finish();
    // Keys typed while the display was up were never read: they are not left for the command
    // prompt to run.
    if (liveDisplay_) DiscardWaitingInput();
  }

  void WritePlain(std::string_view bytes) override {
    if (IsConsole(output_)) {
      WriteToConsole(bytes);
    } else if (!WriteBytes(output_, bytes)) {
      plainLost_ = true;
    }
  }
  void WriteLines(std::string_view text) override {
    if (IsConsole(output_)) {
      WriteToConsole(text);
    } else {
      fileOutput_.Write(text);
    }
  }
  std::string OutputLost() const override {
    return fileOutput_.Lost() || plainLost_ || consoleText_.Lost()
               ? "the output could not be written"
               : "";
  }

  const volatile std::sig_atomic_t& Flag() const override { return BreakRequestFlag(); }
  void Clear() override { ClearBreakRequest(); }
  void DiscardWaitingInput() override {
    if (IsConsole(input_)) FlushConsoleInputBuffer(input_);
  }

 private:
  // Text of the program's own, whole, in a console window: its characters, lines ended CR LF.
  void WriteToConsole(std::string_view text) {
    consoleText_.sputn(text.data(), static_cast<std::streamsize>(text.size()));
    consoleText_.Finish();
  }

  HANDLE output_;
  HANDLE input_;
  FileOutput fileOutput_;
  ConsoleWindowText consoleWindow_{output_};
  ConsoleTextBuffer consoleText_{consoleWindow_};
  Console console_;
  std::unique_ptr<Presenter> presenter_;
  bool finished_ = false;
  bool plainLost_ = false;
  bool liveDisplay_ = false;
};

}  // namespace

std::unique_ptr<ProcessConsole> ProcessConsole::Open(ConsoleOutput output) {
  return std::unique_ptr<ProcessConsole>(new Win32ProcessConsole(output));
}
