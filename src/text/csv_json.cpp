/*
 * Both functions build an escaped copy of one value byte by byte and keep no state between calls.
 * Neither checks for valid UTF-8, so bytes from 0x80 up pass through unchanged.
 */
#include "text/csv_json.h"

#include <cstdio>

std::string CsvField(std::string_view cell) {
  const bool formula = !cell.empty() && std::string_view("=+-@\t\r").find(cell[0]) !=
                                            std::string_view::npos;
  // The apostrophe is added before the quoting test, so it lands inside the quotes: =A,B becomes
  // "'=A,B".
  const std::string text = (formula ? "'" : "") + std::string(cell);
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string field = "\"";
  for (char c : text) {
    if (c == '"') field += '"';
    field += c;
  }
  return field + '"';
}

std::string JsonString(std::string_view text) {
  std::string json = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': json += "\\\""; break;
      case '\\': json += "\\\\"; break;
      case '\b': json += "\\b"; break;
      case '\f': json += "\\f"; break;
      case '\n': json += "\\n"; break;
      case '\r': json += "\\r"; break;
      case '\t': json += "\\t"; break;
      default:
        // Testing the unsigned value keeps UTF-8 bytes, negative where char is signed, out of this
        // branch.
        if (byte < 0x20 || byte == 0x7F) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", byte);
          json += escape;
        } else {
          json += c;
        }
    }
  }
  return json + '"';
}
