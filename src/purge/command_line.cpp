/*
 * Turns the program's words into a PurgeCommandLine. The handlers in the option table write
 * straight into that line while ReadOptions goes through the words, and a handler that answers
 * false ends the reading with its refusal already recorded. ReadCommandLine translates the
 * reader's other ends into commands, and counts the operands only when the options were read to
 * the end.
 */
#include "purge/command_line.h"

#include "text/option_reader.h"

// The handlers keep the pointer, so `*line` must outlive the table and stay where it is.
std::vector<Option> PurgeOptionTable(PurgeCommandLine* line) {
  // Always answers false, so a handler can return it directly to end the reading, or put it after
  // || to run only when a value was refused.
  auto stop = [line](Command command, const std::string& word, std::string why = "") {
    line->command = command;
    line->word = word;
    line->why = std::move(why);
    return false;
  };
  return {
      {{"--help", "-h", "/?"}, OptionValue::kNone, "",
       [stop](const std::string& word, const std::string&) { return stop(Command::kHelp, word); },
       {"", "show this text"}},
      {{"--version"}, OptionValue::kNone, "",
       [stop](const std::string& word, const std::string&) {
         return stop(Command::kVersion, word);
       },
       {"", "show the version"}},
      // A file name given is never empty.
      {{"--log"}, OptionValue::kNotEmpty, "a file name",
       [line, stop](const std::string& word, const std::string& value) {
         // Tested here and under --no-log, so the pair is refused in either order and `word` is
         // whichever came second.
         if (line->noLog) return stop(Command::kLogAndNoLog, word);
         line->logName = value;
         return true;
       },
       {"FILE", "the purge log (default: dormcut.log beside users.dat)"}},
      {{"--no-log"}, OptionValue::kNone, "",
       [line, stop](const std::string& word, const std::string&) {
         // A filled logName doubles as the sign that --log was given, which holds because that
         // option takes no empty value.
         if (!line->logName.empty()) return stop(Command::kLogAndNoLog, word);
         line->noLog = true;
         return true;
       },
        {"", "keep no purge log"}},
       {{"--brief"}, OptionValue::kNone, "", SetsFlag(&line->brief),
        {"", "one plain line instead of the screen"}},
       {{"--dry-run"}, OptionValue::kNone, "", SetsFlag(&line->dryRun),
        {"", "show what the run would delete, writing nothing"}},
       {{"--max-delete"}, OptionValue::kNotEmpty, "a number of users or a share (10%)",
        [line, stop](const std::string&, const std::string& limit) {
          std::string why;
          // The left side of || runs first, so `why` is filled by the time stop copies it.
          return ReadMaxDelete(limit, &line->maxDelete, &why) ||
                 stop(Command::kBadMaxDelete, limit, why);
        },
        {"N", "delete nobody if it would delete more than N (or N%) users"}},
       {{"--keep"}, OptionValue::kNotEmpty, "a record number (#0) or a user name",
        [line, stop](const std::string&, const std::string& who) {
          std::string why;
          return line->keep.Add(who, &why) || stop(Command::kBadKeep, who, why);
        },
        {"WHO", "keep WHO (#N a record number, else a name) from deletion"}},
       DriveOption(&line->drives,
                   [stop](const std::string& mapping, const std::string& why) {
                    return stop(Command::kBadDrive, mapping, why);
                  }),
  };
}

PurgeCommandLine ReadCommandLine(const std::vector<std::string>& words) {
  PurgeCommandLine line;
  const std::vector<Option> options = PurgeOptionTable(&line);
  const OptionReading reading = ReadOptions(words, options, DashWords::kNumbersAreOperands);
  switch (reading.end) {
    case OptionsEnd::kStopped:
      return line;
    case OptionsEnd::kMissingValue:
      line.command = Command::kMissingValue;
      // The first spelling in the table is reported. With --log as the last word, `word` is
      // "--log" and `why` is "option needs a file name".
      line.word = reading.option->names[0];
      line.why = std::string("option needs ") + reading.option->valueName;
      return line;
    case OptionsEnd::kUnknownOption:
      line.command = Command::kUnknownOption;
      line.word = reading.word;
      return line;
    case OptionsEnd::kRead:
      break;
  }
  const std::vector<std::string>& operands = reading.operands;
  if (operands.size() < 2) {
    line.command = Command::kMissingOperands;
    return line;
  }
  if (operands.size() > 2) {
    line.command = Command::kUnexpectedWord;
    // Only the first surplus word is named: the operands "a 30 b c" report "b".
    line.word = operands[2];
    return line;
  }
  line.command = Command::kPurge;
  line.path = operands[0];
  // Kept as the text given; whether it is a usable day count is not tested here.
  line.days = operands[1];
  return line;
}
