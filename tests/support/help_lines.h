// A program's --help read back, for tests that check it lists every option of its table.
#pragma once

#include <string>
#include <vector>

#include "text/option_reader.h"

// The first name of each option of `table` that no line of `help` lists. A line lists an option
// when its first words are the option's names, each but the last followed by ",".
std::vector<std::string> UnlistedOptions(const std::vector<Option>& table, const std::string& help);

// The lines of `text` wider than 79 columns (one a character of UTF-8).
std::vector<std::string> WideLines(const std::string& text);

// What is wrong with the --help text of a program whose options are `table`, or "": it must start
// with the line `usage`, then list every option under "Options:", then the exit statuses under
// "Exit status:" and the companion programs under "Companion programs:", within 79 columns.
std::string HelpProblems(const std::string& help, const std::vector<Option>& table,
                         const std::string& usage);
