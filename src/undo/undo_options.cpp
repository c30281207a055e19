/*
 * Turns the words of the command line into a ParsedUndoCommandLine. One option table drives both
 * the parsing and the help text: each of its entries carries a setter bound to the result being
 * filled, and ReadOptions calls the setters as it meets the options. A setter that returns false
 * stops the reading, having first stored the command that explains why. Only after a full reading
 * are the options checked against each other and the one PATH taken, so the result becomes kRun as
 * the very last step.
 */
#include "undo/undo_options.h"

#include <algorithm>
#include <utility>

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
    "deleted users and is not yet undone (with --user: the latest that deleted each\n"
    "user). --list-users lists a purge's users; --prune-before or --prune-age cuts\n"
    "the log, keeping the runs that an undo could still take back.\n"
    "  PATH  the TARNWICK main directory, which holds tarnwick.dat\n";

const char kExitAndCompanions[] =
    "Exit status:\n"
    "  0  done, also when there was nothing to restore or list\n"
    "  1  the host's files or the log cannot be read or written, root could not work\n"
    "     as the owner of users.dat, a purge or another undo holds the user base, or\n"
    "     a user given with --user was not found\n"
    "  2  a bad command line\n"
    "  255  a break stopped the undo\n"
    "Companion programs:\n"
    "  dormcut         purges the users who have not called for a number of days\n"
    "  dormcut-report  lists what dormcut would do, and writes nothing\n";

// Starts from a fresh result, so options already read are dropped and the caller gets only the
// error.
ParsedUndoCommandLine Bad(std::string error) {
  ParsedUndoCommandLine parsed;
  parsed.command = UndoCommand::kBadCommandLine;
  parsed.error = std::move(error);
  return parsed;
}

}  // namespace

// The table needs a result for its setters to point at, but only its help texts are used here, so
// a throwaway one serves. The parentheses make the first sum a std::string; without them two
// character arrays would be added, which does not compile.
std::string UndoUsage() {
  ParsedUndoCommandLine unused;
  return kUsage + ("Options:\n" + OptionHelpText(UndoOptionTable(&unused))) +
         kExitAndCompanions;
}

std::string UndoVersion() { return "dormcut-undo " + std::string(kDormcutVersion) + "\n"; }

namespace {

// Ends the reading with `command`.
OptionSetter Stops(ParsedUndoCommandLine* parsed, UndoCommand command) {
  // Returning false ends the reading at once, so words after --help or --version are not looked at
  // and the checks on conflicts and PATH are skipped.
  return [parsed, command](const std::string&, const std::string&) {
    parsed->command = command;
    return false;
  };
}

// Ends the reading as a bad command line, for `error`.
bool Refuse(ParsedUndoCommandLine* parsed, std::string error) {
  // Unlike Bad, this writes into the result the setters share; it returns false so that a setter
  // can return the call itself.
  parsed->error = std::move(error);
  parsed->command = UndoCommand::kBadCommandLine;
  return false;
}

// A number from `low` to `high` as the log writes it (no leading zero), into `*to`.
OptionSetter SetsNumber(ParsedUndoCommandLine* parsed, const char* option, const char* what,
                        uint64_t low, uint64_t high, int32_t* to) {
  // Copies the pointers `option`, `what` and `to`, not what they point at: the texts must be
  // literals or live as long as the setter.
  return [=](const std::string&, const std::string& value) {
    uint64_t read = 0;
    // "0" passes the first test and is left to the range: good for --prune-age, refused for --run.
    // "007" is refused although 7 is in range. As `high` is at most INT32_MAX in each use, the
    // cast below loses nothing.
    if ((value[0] == '0' && value.size() > 1) || !ReadDecimal(value, low, high, &read)) {
      return Refuse(parsed, std::string(option) + " takes " + what + ", not '" + value + "'");
    }
    *to = static_cast<int32_t>(read);
    return true;
  };
}

OptionSetter SetsFormat(ParsedUndoCommandLine* parsed, ListFormat chosen) {
  return [parsed, chosen](const std::string&, const std::string&) {
    // kTable doubles as "none chosen yet": --csv given twice passes, while --csv and --json
    // together are refused in either order with the same message.
    ListFormat& format = parsed->options.format;
    if (format != ListFormat::kTable && format != chosen) {
      return Refuse(parsed, "--csv cannot be used with --json");
    }
    format = chosen;
    return true;
  };
}

}  // namespace

// The setters keep pointers into `*parsed`, so it must outlive the table and stay where it is
// while options are read.
std::vector<Option> UndoOptionTable(ParsedUndoCommandLine* parsed) {
  UndoOptions& options = parsed->options;
  return {
      {{"--help", "-h"}, OptionValue::kNone, "", Stops(parsed, UndoCommand::kHelp),
       {"", "show this text"}},
      {{"--version"}, OptionValue::kNone, "", Stops(parsed, UndoCommand::kVersion),
       {"", "show the version"}},
      {{"--list"}, OptionValue::kNone, "", SetsFlag(&options.list),
       {"", "list the runs in the log and change nothing"}},
      {{"--list-users"}, OptionValue::kNone, "", SetsFlag(&options.listUsers),
       {"", "list the users a purge deleted, change nothing"}},
      {{"--csv"}, OptionValue::kNone, "", SetsFormat(parsed, ListFormat::kCsv),
       {"", "--list-users as CSV (RFC 4180, a header row)"}},
      {{"--json"}, OptionValue::kNone, "", SetsFormat(parsed, ListFormat::kJson),
       {"", "--list-users as one JSON array"}},
      {{"--dry-run"}, OptionValue::kNone, "", SetsFlag(&options.dryRun),
       {"", "list what would be restored and change nothing"}},
      {{"--quiet"}, OptionValue::kNone, "", SetsFlag(&options.quiet),
       {"", "show only the totals, the last line"}},
      {{"--run"}, OptionValue::kNotEmpty, "a run number",
       SetsNumber(parsed, "--run", "a run number from 1 on", 1, INT32_MAX, &options.run),
       {"N", "take back run N of the log (see --list)"}},
      {{"--user"}, OptionValue::kNotEmpty, "a user (#N or a name)",
       [parsed](const std::string&, const std::string& value) {
         std::string why;
         // Add gives false with its reason in `why`; only then is Refuse called, whose false ends
         // the reading.
         return parsed->options.users.Add(value, &why) || Refuse(parsed, why + ": " + value);
       },
       {"WHO", "take back only this user, #N or a name (repeat)"}},
      {{"--prune-before"}, OptionValue::kNotEmpty, "a run number",
       SetsNumber(parsed, "--prune-before", "a run number from 1 on", 1, INT32_MAX,
                  &options.pruneBefore),
       {"N", "cut the log: drop the runs before run N"}},
      {{"--prune-age"}, OptionValue::kNotEmpty, "a number of days",
       SetsNumber(parsed, "--prune-age", "a number of days from 0 to 32767", 0, 32767,
                  &options.pruneAge),
       {"DAYS", "cut the log: drop the runs DAYS days old or older"}},
      {{"--prune-undoable"}, OptionValue::kNone, "", SetsFlag(&options.pruneUndoable),
       {"", "let the cut drop runs an undo could take back"}},
      {{"--log"}, OptionValue::kNotEmpty, "a file name",
       [&options](const std::string&, const std::string& value) {
         // A repeated --log replaces the earlier one, whereas --user adds to a list.
         options.logName = ShortText(value);
         return true;
       },
       {"FILE", "the log to read (default: dormcut.log beside users.dat)"}},
      DriveOption(&options.drives, [parsed](const std::string& mapping, const std::string& why) {
        return Refuse(parsed, why + ", not '" + mapping + "'");
      }),
  };
}

namespace {

// The options given that do not go with the others, as a refusal ("" when they all go together):
// one of --list, --list-users and a cut of the log at a time, each with only its own options.
std::string Conflict(const UndoOptions& options) {
  const bool prunes = options.Prunes();
  // The cut must stay at index 5, because `modes` takes its name from there. --list is absent: its
  // own mode, which takes nothing, already refuses each of these.
  const std::pair<bool, const char*> given[] = {
      {options.run != 0, "--run"},          {options.dryRun, "--dry-run"},
      {options.quiet, "--quiet"},           {!options.users.Empty(), "--user"},
      {options.listUsers, "--list-users"},  {prunes, options.pruneBefore != 0 ? "--prune-before"
                                                                             : "--prune-age"},
  };
  // Each mode and the options it takes, of those above.
  const struct {
    bool on;
    const char* name;
    // A mode that also stands in `given` has to list itself here, or it would be refused as
    // conflicting with itself.
    std::vector<const char*> takes;
  } modes[] = {
      {options.list, "--list", {}},
      {options.listUsers, "--list-users", {"--run", "--list-users"}},
      {prunes, given[5].second, {"--dry-run", given[5].second}},
  };
  // With --list-users --dry-run, the --list mode is off, the --list-users mode is on, and
  // --dry-run is not among what it takes: "--list-users cannot be used with --dry-run". The first
  // clash found is the one reported.
  for (const auto& mode : modes) {
    if (!mode.on) continue;
    for (const auto& [on, name] : given) {
      // `name` is a structured binding, which C++17 lambdas cannot capture directly, hence the
      // copy. The comparison is by text, not by pointer.
      if (!on || std::find_if(mode.takes.begin(), mode.takes.end(), [name = name](const char* t) {
                   return std::string(t) == name;
                 }) != mode.takes.end()) {
        continue;
      }
      return std::string(mode.name) + " cannot be used with " + name;
    }
  }
  // The two cuts share one entry in `given`, so the loop cannot see them clash. An age of 0 is a
  // real cut, which is why its "none" is -1 and the test is >= 0.
  if (options.pruneBefore != 0 && options.pruneAge >= 0) {
    return "--prune-before cannot be used with --prune-age";
  }
  if (options.pruneUndoable && !prunes) return "--prune-undoable goes with a cut of the log";
  if (options.format != ListFormat::kTable && !options.listUsers) {
    return std::string(options.format == ListFormat::kCsv ? "--csv" : "--json") +
           " goes with --list-users";
  }
  return "";
}

}  // namespace

ParsedUndoCommandLine ParseUndoCommandLine(const std::vector<std::string>& words, char separator) {
  ParsedUndoCommandLine parsed;
  const std::vector<Option> table = UndoOptionTable(&parsed);
  const OptionReading reading = ReadOptions(words, table, DashWords::kOptions);
  // A setter ended the reading and has already set the command, and the error if it refused a
  // value.
  if (reading.end == OptionsEnd::kStopped) return parsed;
  if (reading.end != OptionsEnd::kRead) return Bad(OptionsProblem(reading));
  const std::vector<std::string>& arguments = reading.operands;
  UndoOptions& options = parsed.options;
  const std::string conflict = Conflict(options);
  // Conflicts come before the PATH checks, so a line with both problems is told of the conflict.
  if (!conflict.empty()) return Bad(conflict);
  if (arguments.empty()) return Bad("PATH is missing");
  if (arguments.size() > 1) return Bad("unexpected argument '" + arguments[1] + "'");
  options.hostPathGiven = arguments[0];
  options.hostPath = WithTrailingSeparator(ShortText(arguments[0]), separator);
  // Until here the command is still the default kBadCommandLine.
  parsed.command = UndoCommand::kRun;
  return parsed;
}
