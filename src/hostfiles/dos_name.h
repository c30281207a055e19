// A DOS-style file name taken apart into the directory components a file system walks: "\" and
// "/" both separate, and a leading drive such as "C:" is a directory of that name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct DosName {
  // True when the name starts with a separator: the walk starts at the root.
  bool absolute = false;
  // The components in order, the last one being the file itself. A leading drive is its own
  // component ("C:BBS" and "C:\BBS" both give "C:", "BBS"); empty components are dropped.
  std::vector<std::string> components;
};

DosName SplitDosName(std::string_view name);

// True when both texts are equal once ASCII letters are taken without regard to case; every
// other byte must match exactly.
bool SameIgnoringAsciiCase(std::string_view a, std::string_view b);
