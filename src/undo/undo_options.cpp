/*
 * Turns the program's argument words into one parsed result and builds the help and version texts.
 * A single option table serves both sides: the parser hands it to the option reader, whose matches
 * write straight into the result through the table's callbacks, and the help text is made from the
 * same entries. A callback that returns false ends the reading with the command already chosen;
 * otherwise the parser checks the options against each other, then the path, and only then marks
 * the result as a run.
 */
#include "undo/undo_options.h"

#include "hostfiles/dos_name.h"
#include "text/numbers.h"
#include "text/option_reader.h"
#include "text/version.h"

namespace {

const char kUsage[] =
    "usage: dormcut-undo [options] PATH\n"
    "Takes back a purge that dormcut recorded in its log: each user it deleted whose\n"
    "records still hold what the purge wrote gets back the status word and the\n"
    "deletion flag it had. Without --run, the purge taken back is the latest that\n"
    "deleted users and is not yet undone.\n"
    "  PATH  the TARNWICK main directory, which holds tarnwick.dat\n";

const char kExitAndCompanions[] =
    "Exit status:\n"
    "  0  done, also when there was nothing to restore or list\n"
    "  1  the host's files or the log cannot be read or written, root could not work\n"
    "     as the owner of users.dat, or a purge or another undo holds the user base\n"
    "  2  a bad command line\n"
    "  255  a break stopped the undo\n"
    "Companion programs:\n"
    "  dormcut         purges the users who have not called for a number of days\n"
    "  dormcut-report  lists what dormcut would do, and writes nothing\n";

// Builds a fresh result, so the options read before the error are dropped. The table's callbacks
// don't use it: they set the command and the error in the result being filled.
ParsedUndoCommandLine Bad(std::string error) {
  ParsedUndoCommandLine parsed;
  parsed.command = UndoCommand::kBadCommandLine;
  parsed.error = std::move(error);
  return parsed;
}

}  // namespace

std::string UndoUsage() {
  ParsedUndoCommandLine unused;
  return kUsage + ("Options:\n" + OptionHelpText(UndoOptionTable(&unused))) +
         kExitAndCompanions;
}

std::string UndoVersion() { return "dormcut-undo " + std::string(kDormcutVersion) + "\n"; }

// The callbacks keep pointers and references into `*parsed`, so it must stay in place and outlive
// any use of them.
std::vector<Option> UndoOptionTable(ParsedUndoCommandLine* parsed) {
  UndoOptions& options = parsed->options;
  auto stop = [parsed](UndoCommand command) {
    parsed->command = command;
    return false;
  };
  return {
      {{"--help", "-h"}, OptionValue::kNone, "",
       [stop](const std::string&, const std::string&) { return stop(UndoCommand::kHelp); },
       {"", "show this text"}},
      {{"--version"}, OptionValue::kNone, "",
       [stop](const std::string&, const std::string&) { return stop(UndoCommand::kVersion); },
       {"", "show the version"}},
      {{"--list"}, OptionValue::kNone, "", SetsFlag(&options.list),
       {"", "list the runs in the log and change nothing"}},
      {{"--dry-run"}, OptionValue::kNone, "", SetsFlag(&options.dryRun),
       {"", "list what would be restored and change nothing"}},
      {{"--quiet"}, OptionValue::kNone, "", SetsFlag(&options.quiet),
       {"", "show only the totals, the last line"}},
      {{"--run"}, OptionValue::kNotEmpty, "a run number",
       [parsed, stop](const std::string&, const std::string& value) {
         // As the log writes it: no leading zero.
         uint64_t run = 0;
         // The range keeps the later cast to int32_t exact: 2147483647 is accepted, 2147483648
         // refused. "0" and "007" both fail on their first digit, which leaves 0 free to mean that
         // no run was given.
         if (value[0] == '0' || !ReadDecimal(value, 1, INT32_MAX, &run)) {
           parsed->error = "--run takes a run number from 1 on, not '" + value + "'";
           return stop(UndoCommand::kBadCommandLine);
         }
         parsed->options.run = static_cast<int32_t>(run);
         return true;
       },
       {"N", "take back run N of the log (see --list)"}},
      {{"--log"}, OptionValue::kNotEmpty, "a file name",
       [&options](const std::string&, const std::string& value) {
         options.logName = ShortText(value);
         return true;
       },
       {"FILE", "the log to read (default: dormcut.log beside users.dat)"}},
      DriveOption(&options.drives,
                  [parsed, stop](const std::string& mapping, const std::string& why) {
                    parsed->error = why + ", not '" + mapping + "'";
                    return stop(UndoCommand::kBadCommandLine);
                  }),
  };
}

ParsedUndoCommandLine ParseUndoCommandLine(const std::vector<std::string>& words, char separator) {
  ParsedUndoCommandLine parsed;
  const std::vector<Option> table = UndoOptionTable(&parsed);
  const OptionReading reading = ReadOptions(words, table, DashWords::kOptions);
  // Returned before the path is looked at, so --help and --version work without a PATH, and a
  // refused value keeps its own message.
  if (reading.end == OptionsEnd::kStopped) return parsed;
  if (reading.end != OptionsEnd::kRead) return Bad(OptionsProblem(reading));
  const std::vector<std::string>& arguments = reading.operands;
  UndoOptions& options = parsed.options;
  // A run number given is never 0.
  if (options.list && (options.run != 0 || options.dryRun || options.quiet)) {
    // Names one conflict, in a fixed order whatever the order typed: "--list --quiet --run 3"
    // reports --run.
    return Bad(std::string("--list cannot be used with ") +
               (options.run != 0 ? "--run" : options.dryRun ? "--dry-run" : "--quiet"));
  }
  if (arguments.empty()) return Bad("PATH is missing");
  if (arguments.size() > 1) return Bad("unexpected argument '" + arguments[1] + "'");
  options.hostPathGiven = arguments[0];
  options.hostPath = WithTrailingSeparator(ShortText(arguments[0]), separator);
  // Set last: until here the command keeps its default, kBadCommandLine, so a result counts as a
  // run only when every check has passed.
  parsed.command = UndoCommand::kRun;
  return parsed;
}
