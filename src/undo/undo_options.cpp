#include "undo/undo_options.h"

#include "hostfiles/dos_name.h"
#include "text/option_words.h"
#include "text/version.h"

namespace {

const char kUsage[] =
    "usage: dormcut-undo [options] PATH\n"
    "Takes back a purge that dormcut recorded in its log: each user it deleted whose records\n"
    "still hold what the purge wrote gets back the status word and the deletion flag it had.\n"
    "  PATH          the TARNWICK main directory, which holds tarnwick.dat\n"
    "  --run N       take back run N of the log (default: the last purge in it)\n"
    "  --list        list the runs in the log and change nothing\n"
    "  --dry-run     list what would be restored and change nothing\n"
    "  --log FILE    the log to read (default: dormcut.log beside users.dat)\n"
    "  --help        show this text\n"
    "  --version     show the version\n"
    "  --            end of the options\n"
    "Exit status: 0 when done, 1 when the host's files or the log cannot be read or written,\n"
    "2 on a bad command line, 255 after a break.\n";

ParsedUndoCommandLine Bad(std::string error) {
  ParsedUndoCommandLine parsed;
  parsed.command = UndoCommand::kBadCommandLine;
  parsed.error = std::move(error);
  return parsed;
}

// A run number as written: decimal digits without a leading zero, within 32 bits.
bool ReadRunNumber(const std::string& text, int32_t* run) {
  if (text.empty() || text.size() > 10 || text[0] == '0') return false;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > 0x7FFFFFFF) return false;
  *run = static_cast<int32_t>(value);
  return true;
}

}  // namespace

const char* UndoUsage() { return kUsage; }

std::string UndoVersion() { return "dormcut-undo " + std::string(kDormcutVersion) + "\n"; }

ParsedUndoCommandLine ParseUndoCommandLine(const std::vector<std::string>& words, char separator) {
  ParsedUndoCommandLine parsed;
  UndoOptions& options = parsed.options;
  std::vector<std::string> arguments;
  bool optionsEnded = false;
  bool runGiven = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    std::string value;
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      arguments.push_back(word);
    } else if (word == "--") {
      optionsEnded = true;
    } else if (word == "--help" || word == "-h") {
      parsed.command = UndoCommand::kHelp;
      return parsed;
    } else if (word == "--version") {
      parsed.command = UndoCommand::kVersion;
      return parsed;
    } else if (word == "--list") {
      options.list = true;
    } else if (word == "--dry-run") {
      options.dryRun = true;
    } else if (IsOption(word, "--run")) {
      if (!OptionValue(words, &i, "--run", &value) || value.empty()) {
        return Bad("--run needs a run number");
      }
      if (!ReadRunNumber(value, &options.run)) {
        return Bad("--run takes a run number from 1 on, not '" + value + "'");
      }
      runGiven = true;
    } else if (IsOption(word, "--log")) {
      if (!OptionValue(words, &i, "--log", &value) || value.empty()) {
        return Bad("--log needs a file name");
      }
      options.logName = ShortText(value);
    } else {
      return Bad("unknown option '" + word + "'");
    }
  }
  if (options.list && (runGiven || options.dryRun)) {
    return Bad(std::string("--list cannot be used with ") + (runGiven ? "--run" : "--dry-run"));
  }
  if (arguments.empty()) return Bad("PATH is missing");
  if (arguments.size() > 1) return Bad("unexpected argument '" + arguments[1] + "'");
  options.hostPathGiven = arguments[0];
  options.hostPath = WithTrailingSeparator(ShortText(arguments[0]), separator);
  parsed.command = UndoCommand::kRun;
  return parsed;
}
