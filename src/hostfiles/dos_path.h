// DOS names resolved against the directories of a POSIX system. Included only by the POSIX files.
#pragma once

#include <string>

#include "hostfiles/drive_map.h"
#include "text/short_text.h"

// The system path of a DOS name: each component as it is when it exists, else the entry that
// matches it without regard to case, from the directory of its drive when `drives` maps it (else
// a drive is a directory of that name). With `missingFileAllowed`, a last component that matches
// nothing is joined as it is written (a file about to be made); its directories must exist.
int ResolveDosName(const ShortText& name, const DriveMap& drives, std::string* path,
                   bool missingFileAllowed = false);
