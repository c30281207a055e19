// Options of a command line that take a value, written as "--name VALUE" or "--name=VALUE".
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// True when `word` is the option `name`, alone or with "=" and its value.
bool IsOption(const std::string& word, const std::string& name);

// The value of the option `name` at words[*i] into `*value` (moving *i past a value given as the
// next word); false when the next word is missing. A value given after "=" may be empty.
bool OptionValue(const std::vector<std::string>& words, std::size_t* i, const std::string& name,
                 std::string* value);
