// The process's console on POSIX: standard output as the display, SIGINT as Ctrl-Break (SIGTERM
// and SIGHUP likewise), SIGPIPE ignored.
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "screen/ansi_presenter.h"
#include "screen/plain_presenter.h"
#include "screen/process_console.h"

namespace {

volatile std::sig_atomic_t breakRequested = 0;

extern "C" void OnBreakSignal(int) { breakRequested = 1; }

void WatchForBreaks() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnBreakSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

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

bool IsSmartTerminal() {
  if (!isatty(STDOUT_FILENO)) return false;
  const char* term = std::getenv("TERM");
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

class PosixProcessConsole : public ProcessConsole, public BreakSource {
 public:
  PosixProcessConsole() {
    if (IsSmartTerminal()) {
      presenter_.reset(new AnsiPresenter(console_, output_));
      console_.SetObserver(presenter_.get());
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
  }

  void WritePlain(std::string_view bytes) override { output_.Write(bytes); }
  std::string OutputLost() const override { return output_.Lost(); }

  const volatile std::sig_atomic_t& Flag() const override { return breakRequested; }
  void Clear() override { breakRequested = 0; }
  void DiscardWaitingInput() override {
    if (isatty(STDIN_FILENO)) tcflush(STDIN_FILENO, TCIFLUSH);
  }
  void EndRun(int status) override {
    Finish();
    std::exit(status);
  }

 private:
  Console console_;
  StandardOutput output_;
  std::unique_ptr<Presenter> presenter_;
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<ProcessConsole> ProcessConsole::Open() {
  return std::unique_ptr<ProcessConsole>(new PosixProcessConsole());
}
