/*
 * Matches and splits option words; OptionValue takes for granted that IsOption accepted words[*i].
 */
#include "text/option_words.h"

bool IsOption(const std::string& word, const std::string& name) {
  return word == name || word.rfind(name + "=", 0) == 0;
}

bool OptionValue(const std::vector<std::string>& words, std::size_t* i, const std::string& name,
                 std::string* value) {
  const std::string& word = words[*i];
  // `--log=a=b` gives `a=b`: only the name and one "=" are dropped.
  if (word != name) {
    *value = word.substr(name.size() + 1);
    return true;
  }
  if (*i + 1 >= words.size()) return false;
  *value = words[++*i];
  return true;
}
