// The process's console on POSIX: standard output as the display, SIGINT as Ctrl-Break (SIGTERM
// and SIGHUP likewise), SIGPIPE ignored. On a live display the terminal is the program's while it
// runs: no echo, Ctrl-Z and resizes heard, and everything given back at the end.
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "process/break_signals.h"
#include "process/process_console.h"
#include "screen/ansi_presenter.h"
#include "screen/plain_presenter.h"

namespace {

// Job control and resizes, heard for the live display and acted on at its next frame.
volatile std::sig_atomic_t stopRequested = 0;
volatile std::sig_atomic_t continued = 0;
volatile std::sig_atomic_t resized = 0;

extern "C" void OnTerminalSignal(int number) {
  if (number == SIGTSTP) {
    stopRequested = 1;
  } else if (number == SIGCONT) {
    continued = 1;
  } else {
    resized = 1;
  }
}

// For the quit signal's handler: the terminal whose modes the display changed and the modes it
// found there. `modesHeld` is set from just before the change until they are given back.
volatile std::sig_atomic_t modesHeld = 0;
int heldTerminal = -1;
struct termios foundModes;

// Ctrl-\ (SIGQUIT) ends the process at once in the default way (its exit status, a core dump
// where enabled), but first restores the terminal as every other end does: typed keys discarded,
// modes as found, cursor shown, default colours. Uses only async-signal-safe calls.
extern "C" void OnQuitSignal(int number) {
  if (tcgetpgrp(STDOUT_FILENO) == getpgrp()) {
    ssize_t written = write(STDOUT_FILENO, kTerminalGivenBack, sizeof kTerminalGivenBack - 1);
    static_cast<void>(written);  // nothing more can be done about it now
  }
  if (modesHeld != 0 && tcgetpgrp(heldTerminal) == getpgrp()) {
    tcflush(heldTerminal, TCIFLUSH);
    tcsetattr(heldTerminal, TCSANOW, &foundModes);
  }
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(number, &action, nullptr);
  raise(number);  // taken with its default action once this handler returns
}

// Whether the process was left to hear the signal (a shell that starts a job in the background
// without job control has it ignored).
bool HeardByDefault(int number) {
  struct sigaction found;
  return sigaction(number, nullptr, &found) == 0 && found.sa_handler == SIG_DFL;
}

void Handle(int number, void (*handler)(int)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(number, &action, nullptr);
}

// The terminal's modes while the display is up: no echo of typed keys, nor of control keys (a
// second "^C" beside the program's own), and no flush of pending output on Ctrl-C or Ctrl-Z (the
// display would lose cells it counts as drawn). ICANON and ISIG stay on, so Ctrl-C still stops the run. Only the
// foreground process changes the modes: a background one would be stopped for it, and would
// change them under the program reading the terminal. Keys typed meanwhile were never shown, so
// they are discarded when the modes are given back instead of running in the shell.
class TerminalModes {
 public:
  explicit TerminalModes(int terminal) : terminal_(terminal) {}

  void Take() {
    if (!InForeground()) return;
    // Taken again while still held (after a stop the program did not see): keep the modes found
    // the first time.
    if (!taken_ && tcgetattr(terminal_, &found_) != 0) return;
    struct termios modes = found_;
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
#ifdef ECHOCTL
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
#endif
    modes.c_lflag |= NOFLSH;
    // Published before the modes change and withdrawn after they are back, so that a quit at
    // any moment between finds what to give back (giving it back twice does no harm).
    heldTerminal = terminal_;
    foundModes = found_;
    modesHeld = 1;
    if (tcsetattr(terminal_, TCSANOW, &modes) == 0) {
      taken_ = true;
    } else if (!taken_) {
      modesHeld = 0;
    }
  }

  // Restores exactly the modes found and discards the keys typed meanwhile. A process moved to
  // the background leaves the terminal alone: the foreground job (the shell) owns its modes and
  // the keys typed now.
  void GiveBack() {
    if (!taken_) return;
    taken_ = false;
    if (InForeground()) {
      tcflush(terminal_, TCIFLUSH);
      tcsetattr(terminal_, TCSANOW, &found_);
    }
    modesHeld = 0;
  }

 private:
  bool InForeground() const { return tcgetpgrp(terminal_) == getpgrp(); }

  int terminal_;
  bool taken_ = false;
  struct termios found_ {};
};

class StandardOutput : public TerminalOutput {
 public:
  void Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        // The display is gone or full: the run goes on without it, and says so at its end.
        if (lost_.empty()) lost_ = written < 0 ? std::strerror(errno) : "nothing more was taken";
        return;
      }
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
  }

  const std::string& Lost() const { return lost_; }

  void Size(int* columns, int* rows) override {
    struct winsize size;
    std::memset(&size, 0, sizeof size);
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
      *columns = size.ws_col;
      *rows = size.ws_row;
    } else {
      *columns = kScreenColumns;
      *rows = kScreenRows;
    }
  }

 private:
  std::string lost_;
};

// The live display on a terminal. It holds the terminal's modes from start to end and passes
// Ctrl-Z, the continue after a stop, and resizes to the presenter at its next frame. A Ctrl-Z
// during a slow file operation takes effect at the next output. SIGSTOP cannot be caught, so only
// the continue after it is seen.
class TerminalDisplay : public StandardOutput {
 public:
  // The modes to change are those of the terminal the keys come from: standard input if it is a
  // terminal, else the display.
  TerminalDisplay() : modes_(isatty(STDIN_FILENO) ? STDIN_FILENO : STDOUT_FILENO) {
    // A parent that keeps Ctrl-Z or Ctrl-\ from its children (SIG_IGN) keeps it from this one
    // too.
    watchesStops_ = HeardByDefault(SIGTSTP);
    if (watchesStops_) Handle(SIGTSTP, OnTerminalSignal);
    watchesQuit_ = HeardByDefault(SIGQUIT);
    if (watchesQuit_) Handle(SIGQUIT, OnQuitSignal);
    Handle(SIGCONT, OnTerminalSignal);
    Handle(SIGWINCH, OnTerminalSignal);
    modes_.Take();
  }

  TerminalNotices TakeNotices() override {
    TerminalNotices notices;
    if (stopRequested != 0) {
      stopRequested = 0;
      notices.stopRequested = true;
    }
    if (continued != 0) {
      // After a stop from elsewhere, or moved to the foreground.
      continued = 0;
      notices.continued = true;
      modes_.Take();
    }
    if (resized != 0) {
      resized = 0;
      notices.resized = true;
    }
    return notices;
  }

  void Stop() override {
    modes_.GiveBack();
    // Stopped by Ctrl-Z's own signal, as the shell expects. When no shell could continue the
    // process (its process group is orphaned) the system drops the signal and the run goes on.
    Handle(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);
    Handle(SIGTSTP, OnTerminalSignal);
    continued = 0;
    modes_.Take();
  }

  // At the end: the modes back, and Ctrl-Z and Ctrl-\ act at once from here on.
  void Release() {
    modes_.GiveBack();
    if (watchesStops_) Handle(SIGTSTP, SIG_DFL);
    if (watchesQuit_) Handle(SIGQUIT, SIG_DFL);
    Handle(SIGCONT, SIG_DFL);
    Handle(SIGWINCH, SIG_DFL);
  }

 private:
  TerminalModes modes_;
  bool watchesStops_ = false;
  bool watchesQuit_ = false;
};

bool IsSmartTerminal() {
  if (!isatty(STDOUT_FILENO)) return false;
  const char* term = std::getenv("TERM");
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

class PosixProcessConsole : public ProcessConsole, public BreakSource {
 public:
  explicit PosixProcessConsole(ConsoleOutput output) {
    // Only a live display takes the terminal. With output redirected (or a dumb terminal) the
    // modes stay as they are even when standard input is a terminal: the program draws nothing
    // there while it runs, and keys typed there are the terminal's business.
    if (output == ConsoleOutput::kOwnLine) {
      presenter_.reset(new SilentPresenter());
    } else if (IsSmartTerminal()) {
      display_.reset(new TerminalDisplay());
      const char* noColour = std::getenv("NO_COLOR");
      const bool colours = noColour == nullptr || *noColour == '\0';
      presenter_.reset(new AnsiPresenter(console_, *display_, AnsiPresenter::kInterval, colours));
      // Only a live display is asked to draw while the run goes on.
      console_.SetPresenter(presenter_.get());
    } else {
      // The plain copy is made from the model at the end; it needs to hear nothing before.
      presenter_.reset(new PlainPresenter(console_, output_));
    }
    console_.SetBreakSource(this);
    WatchForBreaks();
    // The terminal's cells cannot be read: the console starts in grey on black.
    console_.Initialise(0x07);
  }

  Console& Screen() override { return console_; }

  void Finish() override {
    if (finished_) return;
    finished_ = true;
    presenter_->Finish();
    if (discardOwed_) DiscardTypedKeys();
    // Every end passes here: the summary, a break, a fatal error (its message follows, written
    // plain).
    if (display_) display_->Release();
  }

  void WritePlain(std::string_view bytes) override { output_.Write(bytes); }
  void WriteLines(std::string_view text) override { output_.Write(text); }
  std::string OutputLost() const override { return output_.Lost(); }

  const volatile std::sig_atomic_t& Flag() const override { return BreakRequestFlag(); }
  void Clear() override { ClearBreakRequest(); }
  // Taken at the end of the run: a flush of the terminal is a call that can stop the process
  // (a background one), and a break may come while a batch holds its records locked.
  void DiscardWaitingInput() override { discardOwed_ = true; }

 private:
  // The keys typed on the terminal that standard input is, when the process is in its
  // foreground (in the background they are the foreground job's).
  static void DiscardTypedKeys() {
    if (isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) == getpgrp()) {
      tcflush(STDIN_FILENO, TCIFLUSH);
    }
  }

  Console console_;
  StandardOutput output_;
  std::unique_ptr<TerminalDisplay> display_;
  std::unique_ptr<Presenter> presenter_;
  bool finished_ = false;
  bool discardOwed_ = false;
};

}  // namespace

std::unique_ptr<ProcessConsole> ProcessConsole::Open(ConsoleOutput output) {
  return std::unique_ptr<ProcessConsole>(new PosixProcessConsole(output));
}
