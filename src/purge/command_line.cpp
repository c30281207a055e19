#include "purge/command_line.h"

#include "text/option_reader.h"

PurgeCommandLine ReadCommandLine(const std::vector<std::string>& words) {
  PurgeCommandLine line;
  bool logGiven = false;
  auto stop = [&line](Command command, const std::string& word, std::string why = "") {
    line.command = command;
    line.word = word;
    line.why = std::move(why);
    return false;
  };
  const std::vector<Option> options = {
      {{"--help", "-h", "/?"}, OptionValue::kNone, "",
       [&](const std::string& word, const std::string&) { return stop(Command::kHelp, word); }},
      {{"--version"}, OptionValue::kNone, "",
       [&](const std::string& word, const std::string&) { return stop(Command::kVersion, word); }},
      {{"--log"}, OptionValue::kNotEmpty, "a file name",
       [&](const std::string& word, const std::string& value) {
         if (line.noLog) return stop(Command::kLogAndNoLog, word);
         line.logName = value;
         logGiven = true;
         return true;
       }},
      {{"--no-log"}, OptionValue::kNone, "",
       [&](const std::string& word, const std::string&) {
         if (logGiven) return stop(Command::kLogAndNoLog, word);
         line.noLog = true;
         return true;
       }},
      {{"--brief"}, OptionValue::kNone, "", SetsFlag(&line.brief)},
      DriveOption(&line.drives,
                  [&](const std::string& mapping, const std::string& why) {
                    return stop(Command::kBadDrive, mapping, why);
                  }),
  };
  const OptionReading reading = ReadOptions(words, options, DashWords::kNumbersAreOperands);
  switch (reading.end) {
    case OptionsEnd::kStopped:
      return line;
    case OptionsEnd::kMissingValue:
      stop(Command::kMissingValue, reading.option->names[0],
           std::string("option needs ") + reading.option->valueName);
      return line;
    case OptionsEnd::kUnknownOption:
      stop(Command::kUnknownOption, reading.word);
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
    line.word = operands[2];
    return line;
  }
  line.command = Command::kPurge;
  line.path = operands[0];
  line.days = operands[1];
  return line;
}
