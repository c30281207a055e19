// vtscreen: runs a command on a pseudo-terminal of a chosen size, feeds everything it writes into a
// terminal emulator (libvterm), and prints the final screen (text, colours, blink, cursor) so that
// end-to-end tests can check what a user at a real terminal would see.
//
//   vtscreen [--cols C] [--rows R] [--timeout S] [--json] [--raw FILE]
//            [--signal INT|TERM|HUP|N (--after-bytes N | --after-ms N | --after-text TEXT)]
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

struct Options {
  int columns = 80;
  int rows = 25;
  double timeoutSeconds = 20;
  bool json = false;
  std::string rawFile;
  int signalNumber = 0;
  long afterBytes = -1;
  long afterMilliseconds = -1;
  std::string afterText;
  std::vector<char*> command;
};

// What the emulator reports beyond its cells.
struct TerminalEvents {
  bool cursorVisible = true;
  int bells = 0;
  int scrolledLines = 0;
  int masterFd = -1;
};

struct ChildEnd {
  bool exited = false;
  int exitStatus = 0;
  int signalNumber = 0;
  bool timedOut = false;
  bool signalSent = false;
  long bytes = 0;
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
               "                [--signal INT|TERM|HUP|N (--after-bytes N | --after-ms N | --after-text TEXT)]\n"
               "                -- COMMAND ARGS...\n",
               why);
  std::exit(2);
}

int SignalByName(const std::string& name) {
  if (name == "INT" || name == "SIGINT") return SIGINT;
  if (name == "TERM" || name == "SIGTERM") return SIGTERM;
  if (name == "HUP" || name == "SIGHUP") return SIGHUP;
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
      options.signalNumber = SignalByName(next());
    } else if (word == "--after-bytes") {
      options.afterBytes = NumberArgument(next());
    } else if (word == "--after-ms") {
      options.afterMilliseconds = NumberArgument(next());
    } else if (word == "--after-text") {
      options.afterText = next();
      if (options.afterText.empty()) Usage("empty --after-text");
    } else {
      Usage("unknown option");
    }
  }
  for (; i < argc; ++i) options.command.push_back(argv[i]);
  options.command.push_back(nullptr);
  if (options.command.size() < 2) Usage("no command");
  if (options.columns < 1 || options.rows < 1 || options.columns > 500 || options.rows > 500) {
    Usage("bad size");
  }
  if (options.signalNumber != 0 && options.afterBytes < 0 && options.afterMilliseconds < 0 &&
      options.afterText.empty()) {
    Usage("--signal needs --after-bytes, --after-ms or --after-text");
  }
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

ChildEnd RunOnTerminal(const Options& options, VTerm* terminal, TerminalEvents& events,
                       FILE* raw) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  int master = -1;
  pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) {
    std::perror("vtscreen: forkpty");
    std::exit(2);
  }
  if (child == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("COLUMNS", std::to_string(options.columns).c_str(), 1);
    setenv("LINES", std::to_string(options.rows).c_str(), 1);
    signal(SIGPIPE, SIG_DFL);
    execvp(options.command[0], options.command.data());
    std::fprintf(stderr, "vtscreen: cannot run %s: %s\n", options.command[0], std::strerror(errno));
    _exit(127);
  }
  events.masterFd = master;

  ChildEnd end;
  const double start = NowSeconds();
  const double deadline = start + options.timeoutSeconds;
  bool outputOpen = true;
  bool reaped = false;
  double drainUntil = 0;
  bool textSeen = false;
  char buffer[65536];
  while (outputOpen || !reaped) {
    const double now = NowSeconds();
    if (!reaped) {
      int status = 0;
      pid_t got = waitpid(child, &status, WNOHANG);
      if (got == child) {
        reaped = true;
        end.exited = WIFEXITED(status);
        end.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
        end.signalNumber = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        drainUntil = now + 0.5;  // what it wrote last is still in the pty's buffer
      } else if (now >= deadline && !end.timedOut) {
        end.timedOut = true;
        kill(child, SIGKILL);
      }
    } else if (now >= drainUntil) {
      break;  // something else holds the pty open; the program itself is gone
    }
    if (options.signalNumber != 0 && !end.signalSent && !reaped &&
        ((options.afterBytes >= 0 && end.bytes >= options.afterBytes) ||
         (options.afterMilliseconds >= 0 && (now - start) * 1000 >= options.afterMilliseconds) ||
         textSeen)) {
      kill(child, options.signalNumber);
      end.signalSent = true;
    }
    if (!outputOpen) {
      usleep(2000);
      continue;
    }
    pollfd poller{master, POLLIN, 0};
    int ready = poll(&poller, 1, 10);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    ssize_t got = read(master, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) {
      outputOpen = false;  // EIO: every writer of the pty is gone and its buffer is drained
      continue;
    }
    end.bytes += got;
    if (raw != nullptr) std::fwrite(buffer, 1, static_cast<size_t>(got), raw);
    vterm_input_write(terminal, buffer, static_cast<size_t>(got));
    if (!options.afterText.empty() && !textSeen) {
      textSeen = ScreenShows(vterm_obtain_screen(terminal), options.rows, options.columns,
                             options.afterText);
    }
  }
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
