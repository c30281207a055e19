// DOS names resolved against the directories of a POSIX system. Included only by the POSIX files.
#pragma once

#include <string>

#include "text/short_text.h"

// The system path of a DOS name: each component as it is when it exists, else the entry that
// matches it without regard to case. With `missingFileAllowed`, a last component that matches
// nothing is joined as it is written (a file about to be made); its directories must exist.
int ResolveDosName(const ShortText& name, std::string* path, bool missingFileAllowed = false);
