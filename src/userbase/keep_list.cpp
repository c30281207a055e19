/*
 * Turns each word into an entry that matches by record number or by name, then tests records
 * against the entries. Add does the checking and converts a name to code page 437 once, so lookups
 * compare it with stored bytes directly. Keeps marks the entries that match, and Unmatched lists
 * those still unmarked, so it tells something only after the records have gone through Keeps.
 */
#include "userbase/keep_list.h"

#include "hostfiles/dos_name.h"
#include "text/cp437.h"

namespace {

std::string_view WithoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

bool KeepList::Add(const std::string& who, std::string* why) {
  if (who.find('\t') != std::string::npos) {
    *why = "a name " + purpose_ + " cannot hold a tab";
    return false;
  }
  Entry entry;
  entry.word = who;
  // A leading '#' always means a number, so a user name that begins with '#' can only be given by
  // its record number.
  if (!who.empty() && who[0] == '#') {
    const std::string_view digits = std::string_view(who).substr(1);
    int64_t number = 0;
    for (char c : digits) {
      // The range test before each multiplication keeps the int64_t from overflowing on a long run
      // of digits. "#2147483648" passes the loop, since its last digit alone takes it over the
      // limit, and is refused by the test below.
      if (c < '0' || c > '9' || number > INT32_MAX) {
        number = -1;
        break;
      }
      number = number * 10 + (c - '0');
    }
    if (digits.empty() || number < 0 || number > INT32_MAX) {
      *why = "a record number " + purpose_ + " is '#' and then digits";
      return false;
    }
    entry.byNumber = true;
    entry.record = static_cast<int32_t>(number);
  } else {
    std::string bytes;
    std::string missing;
    if (!Cp437FromTypedName(who, &bytes, &missing)) {
      *why = "a name " + purpose_ + " cannot hold " + missing + ", which code page 437 has not";
      return false;
    }
    entry.name = std::string(WithoutTrailingBlanks(bytes));
    if (entry.name.empty()) {
      *why = "a name " + purpose_ + " cannot be blank";
      return false;
    }
  }
  entries_.push_back(std::move(entry));
  return true;
}

bool KeepList::Keeps(int32_t record, std::string_view name) {
  const std::string_view stored = WithoutTrailingBlanks(name);
  bool kept = false;
  for (Entry& entry : entries_) {
    if (entry.byNumber ? entry.record == record : SameIgnoringAsciiCase(entry.name, stored)) {
      // The loop goes on after a match, so that a user given both by number and by name leaves
      // neither word in Unmatched.
      entry.matched = true;
      kept = true;
    }
  }
  return kept;
}

bool KeepList::NamesRecord(int32_t record) const {
  for (const Entry& entry : entries_) {
    if (entry.byNumber && entry.record == record) return true;
  }
  return false;
}

bool KeepList::NamesName(std::string_view name) const {
  const std::string_view stored = WithoutTrailingBlanks(name);
  for (const Entry& entry : entries_) {
    if (!entry.byNumber && SameIgnoringAsciiCase(entry.name, stored)) return true;
  }
  return false;
}

std::vector<std::string> KeepList::Words() const {
  std::vector<std::string> words;
  for (const Entry& entry : entries_) words.push_back(entry.word);
  return words;
}

std::vector<std::string> KeepList::Unmatched() const {
  std::vector<std::string> words;
  for (const Entry& entry : entries_) {
    if (!entry.matched) words.push_back(entry.word);
  }
  return words;
}

std::string KeepWordsJoined(const std::vector<std::string>& words) {
  std::string joined;
  for (const std::string& word : words) {
    if (!joined.empty()) joined += '\t';
    joined += Cp437FromGlyphs(word);
  }
  return joined;
}
