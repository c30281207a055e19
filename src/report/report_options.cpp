/*
 * Turns the words of the command line into a ParsedCommandLine, or into an error text for the
 * user. ReportOptionTable ties each option to an action that writes straight into the result while
 * ReadOptions goes through the words; what depends on several words together is checked afterwards
 * in ParseReportCommandLine. The command becomes kRun as the last step, once the path and, outside
 * a profile, the day count have been accepted. The help text is built from the same table, so an
 * option added there is described as well.
 */
#include "report/report_options.h"

#include "hostfiles/dos_name.h"
#include "report/report_row.h"
#include "text/numbers.h"
#include "text/option_reader.h"
#include "text/version.h"

namespace {

// The usage is kept in two parts because ReportUsage puts the generated option list between them.
const char kUsage[] =
    "usage: dormcut-report [options] PATH DAYS\n"
    "       dormcut-report --profile [--csv | --json] PATH\n"
    "Lists what 'dormcut PATH DAYS' would do today, user by user, without writing\n"
    "anything.\n"
    "  PATH  the TARNWICK main directory, which holds tarnwick.dat\n"
    "  DAYS  the day count: users away this many days or more would be deleted\n";

// The numbers are those of report_exit in report.h and have to change together with them.
const char kExitAndCompanions[] =
    "Exit status:\n"
    "  0  listed\n"
    "  1  a host file cannot be opened or read, root could not work as the owner of\n"
    "     users.dat, or the listing could not be written\n"
    "  2  a bad command line\n"
    "Companion programs:\n"
    "  dormcut       purges the users who have not called for DAYS days\n"
    "  dormcut-undo  takes back a purge that dormcut recorded in its log\n";

std::optional<Decision> DecisionNamed(const std::string& name) {
  // Compares with DecisionWord, so --only takes the very words that the listing prints. A new
  // decision has to be added to this list, or its word is refused.
  for (Decision decision : {Decision::kDelete, Decision::kKept, Decision::kProtected,
                            Decision::kAlreadyDeleted, Decision::kKeptByOption,
                            Decision::kLocked}) {
    if (name == DecisionWord(decision)) return decision;
  }
  return std::nullopt;
}

ParsedCommandLine Bad(std::string error) {
  // Starts from a fresh result, so options already read are dropped along with the bad line.
  ParsedCommandLine parsed;
  parsed.command = ReportCommand::kBadCommandLine;
  parsed.error = std::move(error);
  return parsed;
}

}  // namespace

std::string ReportUsage() {
  // The table's actions need a result to point at, though here the table serves for its help
  // texts.
  ParsedCommandLine unused;
  // The parentheses make a std::string first; without them two character arrays would be added,
  // which does not compile.
  return kUsage + ("Options:\n" + OptionHelpText(ReportOptionTable(&unused))) +
         kExitAndCompanions;
}

std::string ReportVersion() { return "dormcut-report " + std::string(kDormcutVersion) + "\n"; }

std::vector<Option> ReportOptionTable(ParsedCommandLine* parsed) {
  // Ends the reading: the false goes back to ReadOptions, and the command set here tells the
  // caller why it stopped. The actions below copy this lambda, since it is gone once the table is
  // returned. They also keep the pointer `parsed`, so the result must outlive the table.
  auto stop = [parsed](ReportCommand command) {
    parsed->command = command;
    return false;
  };
  // --csv and --json merely set flags here, and their conflict is tested after the reading, so it
  // is found in either order.
  return {
      {{"--help", "-h"}, OptionValue::kNone, "",
       [stop](const std::string&, const std::string&) { return stop(ReportCommand::kHelp); },
       {"", "show this text"}},
      {{"--version"}, OptionValue::kNone, "",
       [stop](const std::string&, const std::string&) { return stop(ReportCommand::kVersion); },
       {"", "show the version"}},
      {{"--csv"}, OptionValue::kNone, "", SetsFlag(&parsed->csv),
       {"", "comma-separated values (RFC 4180) with a header row"}},
      {{"--json"}, OptionValue::kNone, "", SetsFlag(&parsed->json),
       {"", "one JSON array of objects"}},
      {{"--profile"}, OptionValue::kNone, "", SetsFlag(&parsed->options.profile),
       {"", "no DAYS: the users 30 to 1825 days would delete"}},
      {{"--only"}, OptionValue::kAny,
       "a decision: delete, kept, protected, already-deleted, kept-by-option or locked",
       [parsed, stop](const std::string&, const std::string& what) {
         // An unknown word leaves `only` empty, which is how the next line tells it from a
         // decision.
         parsed->options.only = DecisionNamed(what);
         if (parsed->options.only) return true;
         parsed->error = "--only takes delete, kept, protected, already-deleted, kept-by-option "
                         "or locked, not '" + what + "'";
         return stop(ReportCommand::kBadCommandLine);
       },
       {"WHAT", "only the users of one decision (delete, kept, locked, ...)"}},
      {{"--keep"}, OptionValue::kNotEmpty, "a record number (#0) or a user name",
       [parsed, stop](const std::string&, const std::string& who) {
         // On failure Add has put its reason into the error, and the refused word is appended to
         // it.
         if (parsed->options.keep.Add(who, &parsed->error)) return true;
         parsed->error += ", not '" + who + "'";
         return stop(ReportCommand::kBadCommandLine);
       },
       {"WHO", "keep WHO (#N a record number, else a name) from deletion"}},
      DriveOption(&parsed->options.drives,
                  [parsed, stop](const std::string& mapping, const std::string& why) {
                    parsed->error = why + ", not '" + mapping + "'";
                    return stop(ReportCommand::kBadCommandLine);
                  }),
  };
}

ParsedCommandLine ParseReportCommandLine(const std::vector<std::string>& words, char separator) {
  ParsedCommandLine parsed;
  const std::vector<Option> table = ReportOptionTable(&parsed);
  const OptionReading reading = ReadOptions(words, table, DashWords::kNumbersAreOperands);
  // An action has already set the command, and the error if there is one, so the result goes back
  // as it is. This is why --help needs neither PATH nor DAYS.
  if (reading.end == OptionsEnd::kStopped) return parsed;
  if (reading.end != OptionsEnd::kRead) return Bad(OptionsProblem(reading));
  const bool csv = parsed.csv;
  const bool json = parsed.json;
  const std::vector<std::string>& arguments = reading.operands;
  if (csv && json) return Bad("--csv and --json cannot be used together");
  parsed.options.format =
      csv ? ReportFormat::kCsv : json ? ReportFormat::kJson : ReportFormat::kTable;
  // Handled before the operands are counted for a listing, because a profile takes PATH alone: in
  // "--profile PATH 90" the 90 is reported as unexpected.
  if (parsed.options.profile) {
    if (parsed.options.only) return Bad("--profile lists no users: --only does not go with it");
    if (arguments.empty()) return Bad("PATH is missing");
    if (arguments.size() > 1) {
      return Bad("--profile takes no day count: unexpected argument '" + arguments[1] + "'");
    }
    // File names such as tarnwick.dat are put directly after this path, so it has to end in a
    // separator.
    parsed.options.hostPath = WithTrailingSeparator(ShortText(arguments[0]), separator);
    parsed.command = ReportCommand::kRun;
    return parsed;
  }
  if (arguments.size() < 2) {
    return Bad(arguments.empty() ? "PATH and DAYS are missing" : "DAYS is missing");
  }
  if (arguments.size() > 2) return Bad("unexpected argument '" + arguments[2] + "'");

  parsed.options.hostPath = WithTrailingSeparator(ShortText(arguments[0]), separator);
  // Read as dormcut reads it: within 1 to 32767 before it is kept in 16 bits.
  const int32_t days = TextToInt(ShortText(arguments[1]));
  // Checked at full width because the cut would hide the mistake: the low 16 bits of 70000 are
  // 4464, which would look like a proper day count.
  if (days < 1 || days > 32767) {
    return Bad(std::string(days < 1 ? "DAYS must be a number from 1 to 32767; '"
                                    : "DAYS must be at most 32767; '") +
               arguments[1] + "' reads as " + std::to_string(days));
  }
  // Loses nothing, as the value is known to be from 1 to 32767 here.
  parsed.options.daysThreshold = Low16(days);
  parsed.command = ReportCommand::kRun;
  return parsed;
}
