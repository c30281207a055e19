// A DOS-style file name taken apart into the directory components a file system walks: "\" and
// "/" both separate, and a leading drive such as "C:" is a component of its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/short_text.h"

struct DosName {
  // True when the name starts with a separator: the walk starts at the root.
  bool absolute = false;
  // True when the name starts with a drive such as "C:", its first component.
  bool drive = false;
  // The components in order, the last one being the file itself. A leading drive is its own
  // component ("C:BBS" and "C:\BBS" both give "C:", "BBS"); empty components are dropped.
  std::vector<std::string> components;
};

DosName SplitDosName(std::string_view name);

// A directory's name with one separator at its end, ready for a file name to be joined to it: a
// text that ends in "\" or "/" stays as it is; otherwise "\" is added to a text written with "\"
// (DOS style) and `separator`, the file system's own, to any other. An empty text becomes "\".
// The result is cut to 255 characters (and says so).
ShortText WithTrailingSeparator(const ShortText& path, char separator);

// True when both texts are equal once ASCII letters are taken without regard to case; every
// other byte must match exactly.
bool SameIgnoringAsciiCase(std::string_view a, std::string_view b);
