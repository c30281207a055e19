/*
 * Runs CsvField and JsonString over tables of inputs and compares each result with the exact text
 * expected.
 */
#include "text/csv_json.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CsvField, QuotesACommaAQuoteOrALineBreakAndDoublesQuotesAndDefusesFormulas) {
  const struct {
    const char* text;
    // The apostrophe lands inside the quotes: CR then x becomes quote, apostrophe, CR, x, quote,
    // while a leading tab gets the apostrophe alone.
    const char* field;
  } cases[] = {
      {"", ""},           {"plain text", "plain text"}, {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""}, {"a\r\nb", "\"a\r\nb\""}, {"a\nb", "\"a\nb\""},
      {"\u2190[2J", "\u2190[2J"},
      // What a spreadsheet would take as a formula is text.
      {"=1+1", "'=1+1"}, {"=HYPERLINK(\"http://x/\",\"y\")", "\"'=HYPERLINK(\"\"http://x/\"\",\"\"y\"\")\""},
      {"@SUM(A1)", "'@SUM(A1)"}, {"+1", "'+1"}, {"-1", "'-1"}, {"\tx", "'\tx"},
      {"\rx", "\"'\rx\""}, {"a=1", "a=1"}, {"'=1", "'=1"},
  };
  for (const auto& c : cases) EXPECT_EQ(CsvField(c.text), c.field) << c.text;
}

TEST(JsonString, EscapesQuotesBackslashesAndControlCharactersAndPassesUtf8) {
  const struct {
    // Holds its length, unlike a plain pointer, so the input of one NUL byte stays distinct from
    // the empty one.
    std::string text;
    const char* json;
  } cases[] = {
      {"", "\"\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {std::string("\x01\x1F\x7F", 3), "\"\\u0001\\u001f\\u007f\""},
      {std::string(1, '\0'), "\"\\u0000\""},
      {"Jos\u00e9 \u263a", "\"Jos\u00e9 \u263a\""},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonString(c.text), c.json);
}

}  // namespace
