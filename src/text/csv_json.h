// The cells of the listings that other tools read: RFC 4180 CSV fields and JSON strings, shared by
// every program that writes its rows as CSV or JSON.
#pragma once

#include <string>
#include <string_view>

// A CSV field, quoted (quotes doubled) when it holds a comma, a quote, a CR or an LF. A text that
// begins with "=", "+", "-", "@", a tab or a CR, which a spreadsheet would take as a formula, gets
// an apostrophe in front, as spreadsheets themselves write text that looks like one.
std::string CsvField(std::string_view text);
// A JSON string with its quotes; UTF-8 passes through, control characters are escaped.
std::string JsonString(std::string_view text);
