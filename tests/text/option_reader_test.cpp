#include "text/option_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

// A table of each kind of option; every option that is read adds "word>value" to `taken`, and
// --stop ends the reading.
struct Recorder {
  Words taken;
  std::vector<Option> table;

  Recorder() {
    auto record = [this](const std::string& word, const std::string& value) {
      taken.push_back(word + ">" + value);
      return true;
    };
    table = {
        {{"--flag", "-f", "/?"}, OptionValue::kNone, "", record, {"", "a flag"}},
        {{"--any"}, OptionValue::kAny, "a thing", record, {"THING", "any value"}},
        {{"--full"}, OptionValue::kNotEmpty, "a name", record, {"NAME", "a value, not empty"}},
        {{"--stop"}, OptionValue::kNone, "",
         [this](const std::string& word, const std::string&) {
           taken.push_back(word + "!");
           return false;
         },
         {"", "ends the reading"}},
    };
  }
};

std::string Joined(const Words& words) {
  std::string joined;
  for (const std::string& word : words) joined += (joined.empty() ? "" : " ") + word;
  return joined;
}

TEST(ReadOptions, ReadsFlagsValuesAndOperandsInOrderUpToTheirEnd) {
  const struct {
    Words words;
    DashWords dashWords;
    OptionsEnd end;
    std::string word;      // where the reading ended
    std::string taken;     // what the options set, in order
    std::string operands;
  } cases[] = {
      // Flags and their other names, anywhere among the operands.
      {{"a", "--flag", "b", "-f", "/?"}, DashWords::kOptions, OptionsEnd::kRead, "",
       "--flag> -f> /?>", "a b"},
      // A value as the next word, whatever it looks like, or after "=" (which may hold "=").
      {{"--any", "x", "--any=y=z", "--any", "--flag", "--any="}, DashWords::kOptions,
       OptionsEnd::kRead, "", "--any>x --any=y=z>y=z --any>--flag --any=>", ""},
      // Repeated options are each read; what the repetition means is the program's.
      {{"--full", "a", "--full=b", "--flag", "--flag"}, DashWords::kOptions, OptionsEnd::kRead,
       "", "--full>a --full=b>b --flag> --flag>", ""},
      // A missing value: the last word, or an empty one where that is no value.
      {{"a", "--any"}, DashWords::kOptions, OptionsEnd::kMissingValue, "--any", "", "a"},
      {{"--full=", "a"}, DashWords::kOptions, OptionsEnd::kMissingValue, "--full=", "", ""},
      {{"--full", "", "a"}, DashWords::kOptions, OptionsEnd::kMissingValue, "--full", "", ""},
      // Unknown options, also a flag given a value and a name's longer cousin.
      {{"a", "--bogus", "--flag"}, DashWords::kOptions, OptionsEnd::kUnknownOption, "--bogus",
       "", "a"},
      {{"--flag=1"}, DashWords::kOptions, OptionsEnd::kUnknownOption, "--flag=1", "", ""},
      {{"--anything", "x"}, DashWords::kOptions, OptionsEnd::kUnknownOption, "--anything", "",
       ""},
      {{"-x"}, DashWords::kNumbersAreOperands, OptionsEnd::kUnknownOption, "-x", "", ""},
      // An option that ends the reading wins over everything after it, not over what came before.
      {{"a", "--stop", "--bogus"}, DashWords::kOptions, OptionsEnd::kStopped, "--stop",
       "--stop!", "a"},
      {{"--bogus", "--stop"}, DashWords::kOptions, OptionsEnd::kUnknownOption, "--bogus", "", ""},
      // "--" ends the options: every word after it is an operand, "--" too.
      {{"--flag", "--", "--bogus", "--stop", "--", "-f"}, DashWords::kOptions, OptionsEnd::kRead,
       "", "--flag>", "--bogus --stop -- -f"},
      {{"--any", "--", "a"}, DashWords::kOptions, OptionsEnd::kRead, "", "--any>--", "a"},
      // "-" and "" are operands; "-5" and "-$5A" are day counts where numbers are operands.
      {{"-", "", "-5", "-$5A"}, DashWords::kNumbersAreOperands, OptionsEnd::kRead, "", "",
       "-  -5 -$5A"},
      {{"-5"}, DashWords::kOptions, OptionsEnd::kUnknownOption, "-5", "", ""},
      {{"-$5A"}, DashWords::kOptions, OptionsEnd::kUnknownOption, "-$5A", "", ""},
      // A name of the table is an option even where it does not start with "-".
      {{"/?", "/x"}, DashWords::kNumbersAreOperands, OptionsEnd::kRead, "", "/?>", "/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    Recorder recorder;
    const OptionReading reading = ReadOptions(c.words, recorder.table, c.dashWords);
    EXPECT_EQ(reading.end, c.end);
    EXPECT_EQ(reading.word, c.word);
    EXPECT_EQ(Joined(recorder.taken), c.taken);
    EXPECT_EQ(Joined(reading.operands), c.operands);
  }
}

TEST(ReadOptions, NamesTheOptionThatEndedTheReadingAndSaysWhy) {
  Recorder recorder;
  const OptionReading missing = ReadOptions({"--full"}, recorder.table, DashWords::kOptions);
  ASSERT_EQ(missing.option, &recorder.table[2]);
  EXPECT_EQ(OptionsProblem(missing), "--full needs a name");
  const OptionReading stopped = ReadOptions({"--stop"}, recorder.table, DashWords::kOptions);
  EXPECT_EQ(stopped.option, &recorder.table[3]);
  const OptionReading unknown = ReadOptions({"--all"}, recorder.table, DashWords::kOptions);
  EXPECT_EQ(unknown.option, nullptr);
  EXPECT_EQ(OptionsProblem(unknown), "unknown option '--all'");
}

// The --help list: each option's names and value word in one column as wide as the widest, in
// the table's order, and "--" last, which every table's reading ends at.
TEST(OptionHelpLines, ListEveryOptionOfTheTableInOneColumnAndTheEndOfTheOptions) {
  Recorder recorder;
  EXPECT_EQ(OptionHelpText(recorder.table),
            "  --flag, -f, /?  a flag\n"
            "  --any THING     any value\n"
            "  --full NAME     a value, not empty\n"
            "  --stop          ends the reading\n"
            "  --              end of the options\n");
  EXPECT_EQ(OptionHelpText({}), "  --  end of the options\n");
}

}  // namespace
