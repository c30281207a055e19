// DOS names resolved against the directories of a POSIX system. Included only by the POSIX files.
#pragma once

#include <string>

#include "hostfiles/drive_map.h"
#include "text/short_text.h"

// The system path of a DOS name. Each component is used as written when it exists, else the
// directory entry that matches it without regard to case. A drive mapped in `drives` starts at
// its directory; an unmapped drive is a directory of that name. With `missingFileAllowed`, a last
// component that matches nothing is kept as written (a file about to be made); its directories
// must exist.
int ResolveDosName(const ShortText& name, const DriveMap& drives, std::string* path,
                   bool missingFileAllowed = false);
