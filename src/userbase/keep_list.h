// The users that the operator keeps from a run's deletion with --keep: each by its record number
// ("#0") or by its user name, matched against the stored name without regard to ASCII case or
// trailing blanks. A kept user is never deleted, however long it has been away. The undo names the
// users it takes back (--user) the same way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class KeepList {
 public:
  // `purpose` says in a refusal what the words are for: "to keep" (a name to keep cannot be
  // blank), "to take back".
  explicit KeepList(std::string purpose = "to keep") : purpose_(std::move(purpose)) {}

  // Adds one WHO as it was given. False, with `why` saying so, for a WHO that names nobody: a
  // name that is only blanks, a "#" without a record number after it, one that holds a tab
  // (the purge log's lines hold the list joined by tabs), or one that holds a character code
  // page 437 has not (no stored name can hold it).
  bool Add(const std::string& who, std::string* why);
  bool Empty() const { return entries_.empty(); }

  // True when the list keeps the user of record `record` whose stored name is `name`; the WHO
  // that matched is noted as one that is in a record.
  bool Keeps(int32_t record, std::string_view name);
  // The same without noting a match: whether a WHO names record `record` by its number, or a
  // name such as `name`.
  bool NamesRecord(int32_t record) const;
  bool NamesName(std::string_view name) const;

  // Each WHO as it was given, in order.
  std::vector<std::string> Words() const;
  // The WHO words that no record has matched yet, in order.
  std::vector<std::string> Unmatched() const;

 private:
  struct Entry {
    std::string word;       // as given
    bool byNumber = false;
    int32_t record = 0;     // byNumber: the record number
    std::string name;       // otherwise: the name's code-page-437 bytes, without trailing blanks
    bool matched = false;
  };
  std::string purpose_;
  std::vector<Entry> entries_;
};

// The WHO words in code page 437 (as names are stored), joined by tabs: the purge log's text.
std::string KeepWordsJoined(const std::vector<std::string>& words);
