// vtscreen: runs a command on a pseudo-terminal of a chosen size, feeds everything it writes into a
// terminal emulator (libvterm), and prints the final screen (text, colours, blink, cursor) so that
// end-to-end tests can check what a user at a real terminal would see.
//
// Like a shell with job control, vtscreen leads the terminal's session and runs the command as its
// foreground job. Steps, each a signal sent or keys typed (as from a keyboard: Ctrl-C and Ctrl-Z
// act), are taken one after the other, each once its moment comes (--after-ms counts from the step
// before). A stopped command is continued after 200 ms (--stopped-ms), once the text of --on-stop
// (what a shell prints meanwhile) has been fed to the emulator. The terminal's local modes
// (c_lflag) are reported at the start, at each step, at the stop, at the first output after the
// continue and at the end. With --report, each step taken, the stop and the continue are told on
// standard error as they happen ("vtscreen: step N", "vtscreen: stopped", "vtscreen: continued"),
// for a test that does something of its own at those moments.
//
//   vtscreen [--cols C] [--rows R] [--timeout S] [--json] [--raw FILE] [--on-stop TEXT]
//            [--stopped-ms N] [--report]
//            [(--signal INT|TERM|HUP|N | --type BYTES)
//             (--after-bytes N | --after-ms N | --after-text TEXT)]...
//            -- COMMAND ARGS...
#include <errno.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vterm.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// One thing done to the command once its moment comes: a signal sent, or keys typed.
struct Step {
  int signalNumber = 0;
  std::string keys;
  long afterBytes = -1;         // once this many bytes were read
  long afterMilliseconds = -1;  // this long after the step before (after the start, for the first)
  std::string afterText;        // once the screen shows it
};

struct Options {
  int columns = 80;
  int rows = 25;
  double timeoutSeconds = 20;
  bool json = false;
  std::string rawFile;
  std::vector<Step> steps;  // one after the other
  std::string onStop;
  long stoppedMilliseconds = 200;  // how long a stopped command stays stopped
  bool report = false;
  std::vector<char*> command;
};

// What the emulator reports beyond its cells.
struct TerminalEvents {
  bool cursorVisible = true;
  int bells = 0;
  int scrolledLines = 0;
  int masterFd = -1;
};

// The terminal's local modes at the moments they are reported; -1 when the moment did not come.
struct ModeSamples {
  long start = -1;
  std::vector<long> steps;
  long stop = -1;
  long resumed = -1;
  long end = -1;
};

struct ChildEnd {
  bool exited = false;
  int exitStatus = 0;
  int signalNumber = 0;
  bool timedOut = false;
  bool signalSent = false;  // every step done
  long bytes = 0;
  ModeSamples modes;
  // The first stop: the bytes read and the cursor's visibility by then.
  bool stopped = false;
  long stopBytes = 0;
  bool stopCursorVisible = false;
};

// One cell as the tests see it: its characters, colour indexes and blink.
struct CellView {
  std::string text;
  int foreground = -1;
  int background = -1;
  bool blink = false;
};

[[noreturn]] void Usage(const char* why) {
  std::fprintf(stderr,
               "vtscreen: %s\nusage: vtscreen [--cols C] [--rows R] [--timeout S] [--json] [--raw FILE]\n"
               "                [--on-stop TEXT] [--stopped-ms N] [--report]\n"
               "                [(--signal INT|TERM|HUP|N | --type BYTES)\n"
               "                 (--after-bytes N | --after-ms N | --after-text TEXT)]...\n"
               "                -- COMMAND ARGS...\n",
               why);
  std::exit(2);
}

int SignalByName(const std::string& name) {
  if (name == "INT" || name == "SIGINT") return SIGINT;
  if (name == "TERM" || name == "SIGTERM") return SIGTERM;
  if (name == "HUP" || name == "SIGHUP") return SIGHUP;
  if (name == "QUIT" || name == "SIGQUIT") return SIGQUIT;
  if (name == "KILL" || name == "SIGKILL") return SIGKILL;
  char* end = nullptr;
  long number = std::strtol(name.c_str(), &end, 10);
  if (end == name.c_str() || *end != '\0' || number <= 0 || number >= NSIG) Usage("unknown signal");
  return static_cast<int>(number);
}

long NumberArgument(const char* text) {
  char* end = nullptr;
  long number = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || number < 0) Usage("bad number");
  return number;
}

// The options read make sense together: a command, a size, and a moment for every step.
void CheckOptions(const Options& options) {
  if (options.command.size() < 2) Usage("no command");
  if (options.columns < 1 || options.rows < 1 || options.columns > 500 || options.rows > 500) {
    Usage("bad size");
  }
  for (const Step& step : options.steps) {
    if (step.afterBytes < 0 && step.afterMilliseconds < 0 && step.afterText.empty()) {
      Usage("--signal and --type need --after-bytes, --after-ms or --after-text");
    }
  }
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  int i = 1;
  for (; i < argc; ++i) {
    std::string word = argv[i];
    auto next = [&]() -> const char* {
      if (i + 1 >= argc) Usage("missing value");
      return argv[++i];
    };
    if (word == "--") {
      ++i;
      break;
    } else if (word == "--cols") {
      options.columns = static_cast<int>(NumberArgument(next()));
    } else if (word == "--rows") {
      options.rows = static_cast<int>(NumberArgument(next()));
    } else if (word == "--timeout") {
      options.timeoutSeconds = std::atof(next());
    } else if (word == "--json") {
      options.json = true;
    } else if (word == "--raw") {
      options.rawFile = next();
    } else if (word == "--signal") {
      options.steps.emplace_back();
      options.steps.back().signalNumber = SignalByName(next());
    } else if (word == "--type") {
      options.steps.emplace_back();
      options.steps.back().keys = next();
      if (options.steps.back().keys.empty()) Usage("empty --type");
    } else if (word == "--on-stop") {
      options.onStop = next();
    } else if (word == "--stopped-ms") {
      options.stoppedMilliseconds = NumberArgument(next());
    } else if (word == "--report") {
      options.report = true;
    } else if (word == "--after-bytes" || word == "--after-ms" || word == "--after-text") {
      if (options.steps.empty()) Usage("--after-... follows --signal or --type");
      Step& step = options.steps.back();
      if (word == "--after-bytes") {
        step.afterBytes = NumberArgument(next());
      } else if (word == "--after-ms") {
        step.afterMilliseconds = NumberArgument(next());
      } else {
        step.afterText = next();
        if (step.afterText.empty()) Usage("empty --after-text");
      }
    } else {
      Usage("unknown option");
    }
  }
  for (; i < argc; ++i) options.command.push_back(argv[i]);
  options.command.push_back(nullptr);
  CheckOptions(options);
  return options;
}

double NowSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

int OnTermProp(VTermProp prop, VTermValue* value, void* user) {
  auto* events = static_cast<TerminalEvents*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) events->cursorVisible = value->boolean != 0;
  return 1;
}

int OnBell(void* user) {
  static_cast<TerminalEvents*>(user)->bells++;
  return 1;
}

int OnPushLine(int, const VTermScreenCell*, void* user) {
  static_cast<TerminalEvents*>(user)->scrolledLines++;
  return 1;
}

// Answers the emulator gives (cursor reports and the like) go back to the program as input.
void OnOutput(const char* bytes, size_t length, void* user) {
  auto* events = static_cast<TerminalEvents*>(user);
  while (length > 0) {
    ssize_t written = write(events->masterFd, bytes, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes += written;
    length -= static_cast<size_t>(written);
  }
}

void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// A colour as an index 0-255; bold lifts the eight normal foreground colours to their bright
// forms (8-15), as a DOS-style console shows them. -1 is the terminal's default, -2 a direct RGB.
int ColourIndex(const VTermColor& colour, bool isForeground, bool bold) {
  if (isForeground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return -1;
  }
  if (!VTERM_COLOR_IS_INDEXED(&colour)) return -2;
  int index = colour.indexed.idx;
  if (isForeground && bold && index < 8) index += 8;
  return index;
}

CellView ReadCell(VTermScreen* screen, int row, int column) {
  CellView view;
  VTermScreenCell cell{};
  VTermPos pos{row, column};
  if (!vterm_screen_get_cell(screen, pos, &cell)) return view;
  if (cell.chars[0] == static_cast<uint32_t>(-1)) {
    view.text = "";  // the right half of a wide character
  } else if (cell.chars[0] == 0) {
    view.text = " ";
  } else {
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
      AppendUtf8(view.text, cell.chars[i]);
    }
  }
  view.foreground = ColourIndex(cell.fg, true, cell.attrs.bold != 0);
  view.background = ColourIndex(cell.bg, false, false);
  if (cell.attrs.reverse) std::swap(view.foreground, view.background);
  view.blink = cell.attrs.blink != 0;
  return view;
}

// Whether any row of the screen holds `text` (as UTF-8).
bool ScreenShows(VTermScreen* screen, int rows, int columns, const std::string& text) {
  for (int row = 0; row < rows; ++row) {
    std::string line;
    for (int column = 0; column < columns; ++column) line += ReadCell(screen, row, column).text;
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

long LocalModes(int master) {
  termios modes{};
  if (tcgetattr(master, &modes) != 0) return -1;  // the master reports the terminal's modes
  return static_cast<long>(modes.c_lflag);
}

// Whether output waits to be read, without waiting for any.
bool Readable(int master) {
  pollfd poller{master, POLLIN, 0};
  return poll(&poller, 1, 0) > 0 && (poller.revents & POLLIN) != 0;
}

// Reads what the command wrote and feeds it to the emulator; false at the end of the output.
bool ReadOutput(int master, VTerm* terminal, FILE* raw, ChildEnd& end) {
  char buffer[65536];
  ssize_t got = read(master, buffer, sizeof buffer);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (got <= 0) return false;  // EIO: every writer of the pty is gone and its buffer is drained
  end.bytes += got;
  if (raw != nullptr) std::fwrite(buffer, 1, static_cast<size_t>(got), raw);
  vterm_input_write(terminal, buffer, static_cast<size_t>(got));
  return true;
}

// With --report, what happened, on standard error at once.
void Report(const Options& options, const std::string& what) {
  if (!options.report) return;
  std::fprintf(stderr, "vtscreen: %s\n", what.c_str());
  std::fflush(stderr);
}

// Starts the command as the foreground job of a new terminal, in a process group of its own.
pid_t StartJob(const Options& options, int* masterFd) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    std::perror("vtscreen: openpty");
    std::exit(2);
  }
  // vtscreen is the session's leader: closing the master at the end hangs the terminal up.
  signal(SIGHUP, SIG_IGN);
  if (ioctl(slave, TIOCSCTTY, 0) != 0) {
    std::perror("vtscreen: TIOCSCTTY");
    std::exit(2);
  }
  pid_t child = fork();
  if (child < 0) {
    std::perror("vtscreen: fork");
    std::exit(2);
  }
  if (child == 0) {
    setpgid(0, 0);
    // A process outside the foreground group gets SIGTTOU when it takes the terminal, unless it
    // ignores that signal.
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(slave, getpid());
    signal(SIGTTOU, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    dup2(slave, STDERR_FILENO);
    if (slave > STDERR_FILENO) close(slave);
    close(master);
    setenv("TERM", "xterm-256color", 1);
    setenv("COLUMNS", std::to_string(options.columns).c_str(), 1);
    setenv("LINES", std::to_string(options.rows).c_str(), 1);
    execvp(options.command[0], options.command.data());
    std::fprintf(stderr, "vtscreen: cannot run %s: %s\n", options.command[0], std::strerror(errno));
    _exit(127);
  }
  setpgid(child, child);
  close(slave);
  *masterFd = master;
  return child;
}

ChildEnd RunOnTerminal(const Options& options, VTerm* terminal, TerminalEvents& events,
                       FILE* raw) {
  int master = -1;
  ChildEnd end;
  const pid_t child = StartJob(options, &master);
  events.masterFd = master;
  end.modes.start = LocalModes(master);

  const double start = NowSeconds();
  const double deadline = start + options.timeoutSeconds;
  bool outputOpen = true;
  bool reaped = false;
  double drainUntil = 0;
  double continueAt = 0;  // when a stopped command is continued; 0 while it is not stopped
  bool resuming = false;  // continued, and nothing read since
  std::size_t step = 0;       // the next step to take
  double stepBase = start;    // when the step before was taken
  bool textSeen = false;      // the next step's text is on the screen
  while (outputOpen || !reaped) {
    const double now = NowSeconds();
    if (!reaped) {
      int status = 0;
      pid_t got = waitpid(child, &status, WNOHANG | WUNTRACED);
      if (got == child && WIFSTOPPED(status)) {
        // What it wrote before it stopped is in the pty's buffer: read it all first.
        pollfd poller{master, POLLIN, 0};
        while (poll(&poller, 1, 50) > 0 && ReadOutput(master, terminal, raw, end)) {
        }
        if (!end.stopped) {
          end.stopped = true;
          end.stopBytes = end.bytes;
          end.stopCursorVisible = events.cursorVisible;
          end.modes.stop = LocalModes(master);
        }
        vterm_input_write(terminal, options.onStop.data(), options.onStop.size());
        continueAt = now + static_cast<double>(options.stoppedMilliseconds) / 1000;
        Report(options, "stopped");
      } else if (got == child) {
        reaped = true;
        end.exited = WIFEXITED(status);
        end.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
        end.signalNumber = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        // What it wrote last is still in the pty's buffer: read on for half a second, and after
        // that while any is waiting (this process may get to run late on a busy machine).
        drainUntil = now + 0.5;
      } else if (now >= deadline && !end.timedOut) {
        end.timedOut = true;
        kill(-child, SIGKILL);
      }
    } else if (now >= drainUntil && (!Readable(master) || now >= deadline)) {
      break;  // something else holds the pty open; the program itself is gone
    }
    if (continueAt != 0 && now >= continueAt) {
      continueAt = 0;
      resuming = true;
      kill(-child, SIGCONT);
      Report(options, "continued");
    }
    if (step < options.steps.size() && !reaped) {
      const Step& next = options.steps[step];
      if ((next.afterBytes >= 0 && end.bytes >= next.afterBytes) ||
          (next.afterMilliseconds >= 0 && (now - stepBase) * 1000 >= next.afterMilliseconds) ||
          textSeen) {
        end.modes.steps.push_back(LocalModes(master));
        if (!next.keys.empty()) OnOutput(next.keys.data(), next.keys.size(), &events);
        if (next.signalNumber != 0) kill(child, next.signalNumber);
        ++step;
        stepBase = now;
        Report(options, "step " + std::to_string(step));
        end.signalSent = step == options.steps.size();
        textSeen = step < options.steps.size() && !options.steps[step].afterText.empty() &&
                   ScreenShows(vterm_obtain_screen(terminal), options.rows, options.columns,
                               options.steps[step].afterText);
      }
    }
    if (!outputOpen) {
      usleep(2000);
      continue;
    }
    pollfd poller{master, POLLIN, 0};
    int ready = poll(&poller, 1, 10);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    if (resuming) {
      resuming = false;
      end.modes.resumed = LocalModes(master);
    }
    if (!ReadOutput(master, terminal, raw, end)) {
      outputOpen = false;
      continue;
    }
    if (step < options.steps.size() && !options.steps[step].afterText.empty() && !textSeen) {
      textSeen = ScreenShows(vterm_obtain_screen(terminal), options.rows, options.columns,
                             options.steps[step].afterText);
    }
  }
  end.modes.end = LocalModes(master);
  close(master);
  events.masterFd = -1;
  return end;
}

void PrintJson(const Options& options, const ChildEnd& end, VTerm* terminal, VTermScreen* screen,
               const TerminalEvents& events) {
  VTermPos cursor{};
  vterm_state_get_cursorpos(vterm_obtain_state(terminal), &cursor);
  std::string out = "{";
  out += "\"exit\":" + (end.exited ? std::to_string(end.exitStatus) : std::string("null"));
  out += ",\"signal\":" + (end.signalNumber != 0 ? std::to_string(end.signalNumber) : std::string("null"));
  out += std::string(",\"timeout\":") + (end.timedOut ? "true" : "false");
  out += std::string(",\"signalSent\":") + (end.signalSent ? "true" : "false");
  out += ",\"bytes\":" + std::to_string(end.bytes);
  auto sample = [](long modes) { return modes >= 0 ? std::to_string(modes) : std::string("null"); };
  std::string steps;
  for (long modes : end.modes.steps) steps += (steps.empty() ? "" : ",") + std::to_string(modes);
  out += ",\"modes\":{\"start\":" + sample(end.modes.start) + ",\"steps\":[" + steps + "]" +
         ",\"stop\":" + sample(end.modes.stop) + ",\"resumed\":" + sample(end.modes.resumed) +
         ",\"end\":" + sample(end.modes.end) + "}";
  out += ",\"stopped\":" + (end.stopped ? "{\"bytes\":" + std::to_string(end.stopBytes) +
                                              ",\"cursorVisible\":" +
                                              (end.stopCursorVisible ? "true" : "false") + "}"
                                        : std::string("null"));
  out += ",\"cols\":" + std::to_string(options.columns) + ",\"rows\":" + std::to_string(options.rows);
  out += ",\"cursor\":[" + std::to_string(cursor.col + 1) + "," + std::to_string(cursor.row + 1) + "," +
         (events.cursorVisible ? "true" : "false") + "]";
  out += ",\"bells\":" + std::to_string(events.bells);
  out += ",\"scrolled\":" + std::to_string(events.scrolledLines);
  std::string text = ",\"text\":[", foreground = ",\"fg\":[", background = ",\"bg\":[",
              blink = ",\"blink\":[";
  for (int row = 0; row < options.rows; ++row) {
    std::string line;
    std::string fgRow = "[", bgRow = "[", blinkRow = "[";
    for (int column = 0; column < options.columns; ++column) {
      CellView cell = ReadCell(screen, row, column);
      line += cell.text;
      const char* comma = column > 0 ? "," : "";
      fgRow += comma + std::to_string(cell.foreground);
      bgRow += comma + std::to_string(cell.background);
      blinkRow += comma + std::string(cell.blink ? "1" : "0");
    }
    const char* comma = row > 0 ? "," : "";
    text += comma + JsonString(line);
    foreground += comma + fgRow + "]";
    background += comma + bgRow + "]";
    blink += comma + blinkRow + "]";
  }
  out += text + "]" + foreground + "]" + background + "]" + blink + "]}\n";
  std::fputs(out.c_str(), stdout);
}

// The readable form: status lines, each row's text, then each row's attributes as runs of
// COLUMN-COLUMN fgF bgB [blink].
void PrintText(const Options& options, const ChildEnd& end, VTerm* terminal, VTermScreen* screen,
               const TerminalEvents& events) {
  if (end.exited) {
    std::printf("exit %d\n", end.exitStatus);
  } else {
    std::printf("signal %d\n", end.signalNumber);
  }
  if (end.timedOut) std::printf("timeout\n");
  std::printf("bytes %ld\n", end.bytes);
  std::printf("modes %lo %lo%s\n", end.modes.start, end.modes.end, end.stopped ? " stopped" : "");
  VTermPos cursor{};
  vterm_state_get_cursorpos(vterm_obtain_state(terminal), &cursor);
  std::printf("cursor %d %d %d\n", cursor.col + 1, cursor.row + 1, events.cursorVisible ? 1 : 0);
  std::printf("bells %d\nscrolled %d\n", events.bells, events.scrolledLines);
  std::vector<std::vector<CellView>> cells(static_cast<size_t>(options.rows));
  for (int row = 0; row < options.rows; ++row) {
    std::string line;
    for (int column = 0; column < options.columns; ++column) {
      cells[static_cast<size_t>(row)].push_back(ReadCell(screen, row, column));
      line += cells[static_cast<size_t>(row)].back().text;
    }
    std::printf("row %d: %s\n", row + 1, line.c_str());
  }
  for (int row = 0; row < options.rows; ++row) {
    std::printf("attr %d:", row + 1);
    const std::vector<CellView>& line = cells[static_cast<size_t>(row)];
    int runStart = 0;
    for (int column = 1; column <= options.columns; ++column) {
      const CellView& first = line[static_cast<size_t>(runStart)];
      if (column < options.columns) {
        const CellView& cell = line[static_cast<size_t>(column)];
        if (cell.foreground == first.foreground && cell.background == first.background &&
            cell.blink == first.blink) {
          continue;
        }
      }
      std::printf(" %d-%d fg%d bg%d%s", runStart + 1, column, first.foreground, first.background,
                  first.blink ? " blink" : "");
      runStart = column;
    }
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  signal(SIGPIPE, SIG_IGN);
  // A process-group leader (started by a shell with job control) cannot start a session: then a
  // child of it leads the terminal's session, and this process waits for it.
  if (setsid() < 0) {
    const pid_t inner = fork();
    if (inner < 0) {
      std::perror("vtscreen: fork");
      return 2;
    }
    if (inner > 0) {
      int status = 0;
      while (waitpid(inner, &status, 0) < 0 && errno == EINTR) {
      }
      return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
    }
    if (setsid() < 0) {
      std::perror("vtscreen: setsid");
      return 2;
    }
  }

  VTerm* terminal = vterm_new(options.rows, options.columns);
  vterm_set_utf8(terminal, 1);
  TerminalEvents events;
  vterm_output_set_callback(terminal, OnOutput, &events);
  VTermScreen* screen = vterm_obtain_screen(terminal);
  VTermScreenCallbacks callbacks{};
  callbacks.settermprop = OnTermProp;
  callbacks.bell = OnBell;
  callbacks.sb_pushline = OnPushLine;
  vterm_screen_set_callbacks(screen, &callbacks, &events);
  vterm_screen_reset(screen, 1);

  FILE* raw = nullptr;
  if (!options.rawFile.empty()) {
    raw = std::fopen(options.rawFile.c_str(), "wb");
    if (raw == nullptr) Usage("cannot write the raw file");
  }
  const ChildEnd end = RunOnTerminal(options, terminal, events, raw);
  if (raw != nullptr) std::fclose(raw);
  vterm_screen_flush_damage(screen);

  if (options.json) {
    PrintJson(options, end, terminal, screen, events);
  } else {
    PrintText(options, end, terminal, screen, events);
  }
  vterm_free(terminal);
  return 0;
}
