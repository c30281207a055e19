/*
 * Reads a help text back line by line and gathers its faults as text, one after another, so a
 * single test run shows them all. The option check compares the names that start each line with
 * the option table.
 */
#include "support/help_lines.h"

#include <sstream>

#include "text/columns.h"

namespace {

// The names a help line starts with: "--help, -h  show this text" gives --help and -h.
std::vector<std::string> LeadingNames(const std::string& line) {
  std::istringstream words(line);
  std::vector<std::string> names;
  for (std::string word; words >> word;) {
    const bool more = word.back() == ',';
    if (more) word.pop_back();
    names.push_back(word);
    // The first word without a comma is the last name; the description after it is never read.
    if (!more) break;
  }
  return names;
}

}  // namespace

std::vector<std::string> UnlistedOptions(const std::vector<Option>& table, const std::string& help) {
  std::vector<std::vector<std::string>> listed;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) listed.push_back(LeadingNames(line));
  std::vector<std::string> unlisted;
  for (const Option& option : table) {
    bool found = false;
    // The whole list must match in order: a line with only "--help" does not list an option named
    // --help and -h.
    for (const std::vector<std::string>& names : listed) found = found || names == option.names;
    if (!found) unlisted.push_back(option.names[0]);
  }
  return unlisted;
}

std::vector<std::string> WideLines(const std::string& text) {
  std::vector<std::string> wide;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (GlyphWidth(line) > 79) wide.push_back(line);
  }
  return wide;
}

std::string HelpProblems(const std::string& help, const std::vector<Option>& table,
                         const std::string& usage) {
  std::string problems;
  for (const std::string& name : UnlistedOptions(table, help)) problems += name + " not listed\n";
  for (const std::string& line : WideLines(help)) problems += "too wide: " + line + "\n";
  // Searching backwards from position 0 can match only at the very start.
  if (help.rfind(usage + "\n", 0) != 0) problems += "no usage line first\n";
  std::size_t at = 0;
  for (const char* list : {"\nOptions:\n  --", "\nExit status:\n  0 ", "\nCompanion programs:\n  "}) {
    const std::size_t found = help.find(list, at);
    if (found == std::string::npos) problems += std::string("no") + list + "in its place\n";
    // Each heading is sought from where the previous one was found, which enforces their order. A
    // missing heading leaves the position alone, so the later ones are still checked.
    at = found == std::string::npos ? at : found;
  }
  if (help.empty() || help.back() != '\n') problems += "no line feed at the end\n";
  return problems;
}
