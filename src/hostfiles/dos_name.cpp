/*
 * Works on the text of names alone and never asks the file system whether anything exists.
 * Splitting and joining share one separator test. Letter tests know only ASCII, so any other byte
 * is kept and compared as it is.
 */
#include "hostfiles/dos_name.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

DosName SplitDosName(std::string_view name) {
  DosName split;
  std::string_view rest = name;
  // The drive is taken off first, so "C:\BBS" leaves absolute false.
  if (rest.size() >= 2 && IsAsciiLetter(rest[0]) && rest[1] == ':') {
    split.components.emplace_back(rest.substr(0, 2));
    split.drive = true;
    rest.remove_prefix(2);
  } else {
    split.absolute = !rest.empty() && IsSeparator(rest[0]);
  }
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    if (end > 0) split.components.emplace_back(rest.substr(0, end));
    // The separator goes with its component; after the last one there is none, and end + 1 would
    // overrun the view.
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
  }
  return split;
}

ShortText WithTrailingSeparator(const ShortText& path, char separator) {
  if (path.Empty()) return "\\";
  if (IsSeparator(static_cast<char>(path.At(path.Length())))) return path;
  // With '/' given, "C:\BBS" gets "\" but "C:" gets "/".
  const bool dosStyle = path.View().find('\\') != std::string_view::npos;
  const char added[2] = {dosStyle ? '\\' : separator, '\0'};
  return path + added;
}

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}
