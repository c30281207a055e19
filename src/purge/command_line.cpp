#include "purge/command_line.h"

#include "text/option_words.h"

namespace {

bool LooksLikeOption(const std::string& word) {
  if (word == "/?") return true;
  if (word.size() < 2 || word[0] != '-') return false;
  const char next = word[1];
  return !(next == '$' || (next >= '0' && next <= '9'));
}

}  // namespace

PurgeCommandLine ReadCommandLine(const std::vector<std::string>& words) {
  PurgeCommandLine line;
  std::vector<const std::string*> operands;
  bool optionsEnded = false;
  bool logGiven = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (optionsEnded || !LooksLikeOption(word)) {
      operands.push_back(&word);
    } else if (word == "--") {
      optionsEnded = true;
    } else if (IsOption(word, "--log") || word == "--no-log") {
      const bool noLog = word == "--no-log";
      if (noLog ? logGiven : line.noLog) {
        line.command = Command::kLogAndNoLog;
        line.word = word;
        return line;
      }
      if (noLog) {
        line.noLog = true;
        continue;
      }
      if (!OptionValue(words, &i, "--log", &line.logName) || line.logName.empty()) {
        line.command = Command::kMissingLogName;
        line.word = "--log";
        return line;
      }
      logGiven = true;
    } else if (word == "--help" || word == "-h" || word == "/?") {
      line.command = Command::kHelp;
      return line;
    } else if (word == "--version") {
      line.command = Command::kVersion;
      return line;
    } else {
      line.command = Command::kUnknownOption;
      line.word = word;
      return line;
    }
  }
  if (operands.size() < 2) {
    line.command = Command::kMissingOperands;
    return line;
  }
  if (operands.size() > 2) {
    line.command = Command::kUnexpectedWord;
    line.word = *operands[2];
    return line;
  }
  line.command = Command::kPurge;
  line.path = *operands[0];
  line.days = *operands[1];
  return line;
}
