// The one reading of a command line that every program shares. Each program hands it a table of
// its options: an option's names, whether it takes a value, and what it sets. Options may stand
// before, between and after the operands until "--", which ends them; every other word is an
// operand, kept in order.
#pragma once

#include <functional>
#include <string>
#include <vector>

enum class OptionValue {
  kNone,      // a flag: "--csv"
  kAny,       // "--name VALUE" (the next word, whatever it looks like) or "--name=VALUE"
  kNotEmpty,  // the same, and an empty value counts as a missing one
};

// Applies one option, given the word as written and its value ("" for a flag). Returning false
// stops the reading at this word (for --help, or a refused value); the program records why.
using OptionSetter = std::function<bool(const std::string& word, const std::string& value)>;

// An option's line in its program's --help: the word that stands for its value ("FILE"; none
// for a flag) and what the option does, in a few words.
struct OptionHelp {
  const char* value = "";
  const char* text = "";
};

struct Option {
  // The option's spellings, such as "--help", "-h" and "/?"; messages use the first. A word is
  // this option when it equals one of them or, for an option with a value, is one of them followed
  // by "=" and the value.
  std::vector<std::string> names;
  OptionValue value = OptionValue::kNone;
  // What the value is, for the message when it is missing: "a file name".
  const char* valueName = "";
  OptionSetter set;
  OptionHelp help;
};

// The setter for a flag such as --csv: sets `*flag` to true.
OptionSetter SetsFlag(bool* flag);

enum class DashWords {
  kOptions,             // every word of two or more characters that starts with "-" is an option
  kNumbersAreOperands,  // the same, except "-" and then a digit or "$": a (negative) day count
};

enum class OptionsEnd {
  kRead,           // every word was read
  kStopped,        // an option's `set` ended the reading at `word`
  kMissingValue,   // `option` takes a value and none came (it was the last word, or the value
                   // was empty where it must not be)
  kUnknownOption,  // `word` looks like an option and is none of the table's
};

struct OptionReading {
  OptionsEnd end = OptionsEnd::kRead;
  std::string word;               // where the reading ended, as written
  const Option* option = nullptr;  // the option of that word
  std::vector<std::string> operands;  // the operands up to the end of the reading
};

// Reads `words` (the arguments after the program's name) with the options of `table`, in order,
// up to the first word that ends the reading.
OptionReading ReadOptions(const std::vector<std::string>& words, const std::vector<Option>& table,
                          DashWords dashWords);

// Why the reading ended at a missing value or an unknown option, in one line for standard error:
// "--run needs a run number", "unknown option '--all'".
std::string OptionsProblem(const OptionReading& reading);

// One line of a --help list: an option's names and the word of its value ("--log FILE"), padded
// with blanks to the width of the widest in the list, and what it does.
struct OptionHelpLine {
  std::string words;
  std::string text;
};

// The --help list of `table`: a line for each option in the table's order, and a last one for
// "--", which ends the options of every table.
std::vector<OptionHelpLine> OptionHelpLines(const std::vector<Option>& table);

// The same list as plain text, each line indented by two blanks, with two blanks between the
// words and the text, and a line feed after it.
std::string OptionHelpText(const std::vector<Option>& table);
