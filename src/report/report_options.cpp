#include "report/report_options.h"

#include "hostfiles/dos_name.h"
#include "report/report_row.h"
#include "text/numbers.h"
#include "text/option_reader.h"
#include "text/version.h"

namespace {

const char kUsage[] =
    "usage: dormcut-report [options] PATH DAYS\n"
    "Lists what 'dormcut PATH DAYS' would do today, user by user, without writing anything.\n"
    "  PATH          the TARNWICK main directory, which holds tarnwick.dat\n"
    "  DAYS          the day count: users away this many days or more would be deleted\n"
    "  --csv         comma-separated values (RFC 4180) with a header row\n"
    "  --json        one JSON array of objects\n"
    "  --only WHAT   list only the users whose decision is WHAT: delete, kept, protected,\n"
    "                already-deleted or locked (the totals still count every user)\n"
    "  --drive C:=DIR\n"
    "                a name on drive C: is found in the directory DIR, as DOSBox mounts a\n"
    "                drive; one for each letter (not on Windows)\n"
    "  --help        show this text\n"
    "  --version     show the version\n"
    "  --            end of the options\n"
    "Exit status: 0 when listed, 1 when the host files cannot be read, 2 on a bad command line.\n";

std::optional<Decision> DecisionNamed(const std::string& name) {
  for (Decision decision : {Decision::kDelete, Decision::kKept, Decision::kProtected,
                            Decision::kAlreadyDeleted, Decision::kLocked}) {
    if (name == DecisionWord(decision)) return decision;
  }
  return std::nullopt;
}

ParsedCommandLine Bad(std::string error) {
  ParsedCommandLine parsed;
  parsed.command = ReportCommand::kBadCommandLine;
  parsed.error = std::move(error);
  return parsed;
}

}  // namespace

const char* ReportUsage() { return kUsage; }

std::string ReportVersion() { return "dormcut-report " + std::string(kDormcutVersion) + "\n"; }

ParsedCommandLine ParseReportCommandLine(const std::vector<std::string>& words, char separator) {
  ParsedCommandLine parsed;
  bool csv = false;
  bool json = false;
  auto stop = [&parsed](ReportCommand command) {
    parsed.command = command;
    return false;
  };
  const std::vector<Option> options = {
      {{"--help", "-h"}, OptionValue::kNone, "",
       [&](const std::string&, const std::string&) { return stop(ReportCommand::kHelp); }},
      {{"--version"}, OptionValue::kNone, "",
       [&](const std::string&, const std::string&) { return stop(ReportCommand::kVersion); }},
      {{"--csv"}, OptionValue::kNone, "", SetsFlag(&csv)},
      {{"--json"}, OptionValue::kNone, "", SetsFlag(&json)},
      {{"--only"}, OptionValue::kAny,
       "a decision: delete, kept, protected, already-deleted or locked",
       [&](const std::string&, const std::string& what) {
         parsed.options.only = DecisionNamed(what);
         if (parsed.options.only) return true;
         parsed.error =
             "--only takes delete, kept, protected, already-deleted or locked, not '" + what +
             "'";
         return stop(ReportCommand::kBadCommandLine);
       }},
      DriveOption(&parsed.options.drives,
                  [&](const std::string& mapping, const std::string& why) {
                    parsed.error = why + ", not '" + mapping + "'";
                    return stop(ReportCommand::kBadCommandLine);
                  }),
  };
  const OptionReading reading = ReadOptions(words, options, DashWords::kNumbersAreOperands);
  if (reading.end == OptionsEnd::kStopped) return parsed;
  if (reading.end != OptionsEnd::kRead) return Bad(OptionsProblem(reading));
  const std::vector<std::string>& arguments = reading.operands;
  if (csv && json) return Bad("--csv and --json cannot be used together");
  if (arguments.size() < 2) {
    return Bad(arguments.empty() ? "PATH and DAYS are missing" : "DAYS is missing");
  }
  if (arguments.size() > 2) return Bad("unexpected argument '" + arguments[2] + "'");

  parsed.options.format =
      csv ? ReportFormat::kCsv : json ? ReportFormat::kJson : ReportFormat::kTable;
  parsed.options.hostPath = WithTrailingSeparator(ShortText(arguments[0]), separator);
  // Read as dormcut reads it: within 1 to 32767 before it is kept in 16 bits.
  const int32_t days = TextToInt(ShortText(arguments[1]));
  if (days < 1 || days > 32767) {
    return Bad(std::string(days < 1 ? "DAYS must be a number from 1 to 32767; '"
                                    : "DAYS must be at most 32767; '") +
               arguments[1] + "' reads as " + std::to_string(days));
  }
  parsed.options.daysThreshold = Low16(days);
  parsed.command = ReportCommand::kRun;
  return parsed;
}
