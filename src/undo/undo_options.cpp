#include "undo/undo_options.h"

#include "hostfiles/dos_name.h"
#include "text/numbers.h"
#include "text/option_reader.h"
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
    "  --drive C:=DIR\n"
    "                a name on drive C: is found in the directory DIR, as DOSBox mounts a\n"
    "                drive; one for each letter (not on Windows)\n"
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

}  // namespace

const char* UndoUsage() { return kUsage; }

std::string UndoVersion() { return "dormcut-undo " + std::string(kDormcutVersion) + "\n"; }

ParsedUndoCommandLine ParseUndoCommandLine(const std::vector<std::string>& words, char separator) {
  ParsedUndoCommandLine parsed;
  UndoOptions& options = parsed.options;
  bool runGiven = false;
  auto stop = [&parsed](UndoCommand command) {
    parsed.command = command;
    return false;
  };
  const std::vector<Option> table = {
      {{"--help", "-h"}, OptionValue::kNone, "",
       [&](const std::string&, const std::string&) { return stop(UndoCommand::kHelp); }},
      {{"--version"}, OptionValue::kNone, "",
       [&](const std::string&, const std::string&) { return stop(UndoCommand::kVersion); }},
      {{"--list"}, OptionValue::kNone, "", SetsFlag(&options.list)},
      {{"--dry-run"}, OptionValue::kNone, "", SetsFlag(&options.dryRun)},
      {{"--run"}, OptionValue::kNotEmpty, "a run number",
       [&](const std::string&, const std::string& value) {
         // As the log writes it: no leading zero.
         uint64_t run = 0;
         if (value[0] == '0' || !ReadDecimal(value, 1, INT32_MAX, &run)) {
           parsed.error = "--run takes a run number from 1 on, not '" + value + "'";
           return stop(UndoCommand::kBadCommandLine);
         }
         options.run = static_cast<int32_t>(run);
         runGiven = true;
         return true;
       }},
      {{"--log"}, OptionValue::kNotEmpty, "a file name",
       [&](const std::string&, const std::string& value) {
         options.logName = ShortText(value);
         return true;
       }},
      DriveOption(&parsed.options.drives,
                  [&](const std::string& mapping, const std::string& why) {
                    parsed.error = why + ", not '" + mapping + "'";
                    return stop(UndoCommand::kBadCommandLine);
                  }),
  };
  const OptionReading reading = ReadOptions(words, table, DashWords::kOptions);
  if (reading.end == OptionsEnd::kStopped) return parsed;
  if (reading.end != OptionsEnd::kRead) return Bad(OptionsProblem(reading));
  const std::vector<std::string>& arguments = reading.operands;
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
