// Fuzz target of the purge log's lines: a line that reads is written back by the log's own writer
// as a line that reads to the same fields; a text field reads as the slow reading of one glyph at
// a time in a table has it, and only in the one form the writer gives; and any bytes written as a
// field read back as themselves.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "purgelog/log_format.h"
#include "text/cp437.h"

namespace {

// The field's bytes read one glyph at a time, each looked up in a table of every byte's form.
bool SlowlyUnescaped(std::string_view field, std::string* bytes) {
  static const std::map<std::string, uint8_t> forms = [] {
    std::map<std::string, uint8_t> table;
    for (int c = 0; c < 256; ++c) table.emplace(EscapedText(std::string(1, static_cast<char>(c))), c);
    return table;
  }();
  bytes->clear();
  for (std::size_t at = 0; at < field.size();) {
    bool found = false;
    for (std::size_t length = 1; length <= 4 && at + length <= field.size(); ++length) {
      const auto form = forms.find(std::string(field.substr(at, length)));
      if (form == forms.end()) continue;
      *bytes += static_cast<char>(form->second);
      at += length;
      found = true;
      break;
    }
    if (!found) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  std::string fast;
  std::string slow;
  const bool read = UnescapedText(input, &fast);
  FUZZ_CHECK(read == SlowlyUnescaped(input, &slow));
  if (read) {
    FUZZ_CHECK(fast == slow);
    FUZZ_CHECK(EscapedText(fast) == input);
  }
  std::string back;
  FUZZ_CHECK(UnescapedText(EscapedText(input), &back) && back == input);

  const std::string_view line = input.substr(0, input.find('\n'));
  LogEntry entry;
  std::string problem;
  if (ParseLogLine(line, &entry, &problem)) {
    const std::string written = LogLine(entry);
    FUZZ_CHECK(!written.empty() && written.back() == '\n');
    LogEntry again;
    FUZZ_CHECK(ParseLogLine(std::string_view(written).substr(0, written.size() - 1), &again,
                            &problem));
    FUZZ_CHECK(LogLine(again) == written);
  } else {
    FUZZ_CHECK(!problem.empty());
  }
  return 0;
}
