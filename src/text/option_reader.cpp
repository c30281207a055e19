/*
 * Reads command-line words against a table of options, calling each option's setter as soon as the
 * option is complete. ReadOptions looks a word up first and judges its shape only when the table
 * doesn't know it, then gathers operands until a word ends the reading. The result points into the
 * caller's table, which must outlive it. The same table supplies the problem messages and the help
 * list.
 */
#include "text/option_reader.h"

#include <algorithm>

namespace {

bool LooksLikeOption(const std::string& word, DashWords dashWords) {
  // A lone "-" is too short to be an option and so becomes an operand.
  if (word.size() < 2 || word[0] != '-') return false;
  const char next = word[1];
  const bool number = next == '$' || (next >= '0' && next <= '9');
  return !(number && dashWords == DashWords::kNumbersAreOperands);
}

// The option of `table` that `word` is, with the value written after its "=" when there is one.
const Option* FindOption(const std::vector<Option>& table, const std::string& word,
                         std::string* value, bool* valueGiven) {
  for (const Option& option : table) {
    for (const std::string& name : option.names) {
      if (word == name) {
        *valueGiven = false;
        return &option;
      }
      // Flags are left out here, so "--csv=1" doesn't match a flag "--csv" and ends as an unknown
      // option.
      if (option.value != OptionValue::kNone && word.size() > name.size() &&
          word.compare(0, name.size(), name) == 0 && word[name.size()] == '=') {
        *value = word.substr(name.size() + 1);
        *valueGiven = true;
        return &option;
      }
    }
  }
  return nullptr;
}

}  // namespace

OptionReading ReadOptions(const std::vector<std::string>& words, const std::vector<Option>& table,
                          DashWords dashWords) {
  OptionReading reading;
  auto end = [&reading](OptionsEnd how, const std::string& word, const Option* option) {
    reading.end = how;
    reading.word = word;
    reading.option = option;
    return reading;
  };
  bool optionsEnded = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (optionsEnded) {
      reading.operands.push_back(word);
      continue;
    }
    // Only the first "--" is dropped; a later one is kept as an operand.
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    std::string value;
    bool valueGiven = false;
    const Option* option = FindOption(table, word, &value, &valueGiven);
    if (option == nullptr) {
      if (LooksLikeOption(word, dashWords)) return end(OptionsEnd::kUnknownOption, word, nullptr);
      reading.operands.push_back(word);
      continue;
    }
    if (option->value != OptionValue::kNone && !valueGiven) {
      if (i + 1 >= words.size()) return end(OptionsEnd::kMissingValue, word, option);
      // The next word is taken unseen, even "--", which then doesn't end the options.
      value = words[++i];
    }
    // Catches both "--name=" and an empty word after "--name".
    if (option->value == OptionValue::kNotEmpty && value.empty()) {
      return end(OptionsEnd::kMissingValue, word, option);
    }
    // Setters of earlier words have already run when a later word ends the reading, so their
    // effects remain.
    if (!option->set(word, value)) return end(OptionsEnd::kStopped, word, option);
  }
  return reading;
}

OptionSetter SetsFlag(bool* flag) {
  return [flag](const std::string&, const std::string&) {
    *flag = true;
    return true;
  };
}

// Meant for the two ends it tells apart: any other end would be worded as an unknown option. The
// first branch needs an option with at least one name.
std::string OptionsProblem(const OptionReading& reading) {
  if (reading.end == OptionsEnd::kMissingValue) {
    return reading.option->names[0] + " needs " + reading.option->valueName;
  }
  return "unknown option '" + reading.word + "'";
}

std::vector<OptionHelpLine> OptionHelpLines(const std::vector<Option>& table) {
  std::vector<OptionHelpLine> lines;
  for (const Option& option : table) {
    OptionHelpLine line;
    for (const std::string& name : option.names) {
      line.words += (line.words.empty() ? "" : ", ") + name;
    }
    if (option.value != OptionValue::kNone) line.words += std::string(" ") + option.help.value;
    line.text = option.help.text;
    lines.push_back(std::move(line));
  }
  lines.push_back({"--", "end of the options"});
  // Measured after the "--" line is added, so that line is padded too, and resize never cuts a
  // line.
  std::size_t width = 0;
  for (const OptionHelpLine& line : lines) width = std::max(width, line.words.size());
  for (OptionHelpLine& line : lines) line.words.resize(width, ' ');
  return lines;
}

std::string OptionHelpText(const std::vector<Option>& table) {
  std::string text;
  for (const OptionHelpLine& line : OptionHelpLines(table)) {
    text += "  " + line.words + "  " + line.text + "\n";
  }
  return text;
}
