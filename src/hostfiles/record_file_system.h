// The operating system's files behind the file seam, named the DOS way: "\" and "/" separate,
// a name is matched without regard to case when no exact match exists, and "C:" is the directory
// of that name.
#pragma once

#include <memory>

#include "hostfiles/record_file.h"

std::unique_ptr<FileSystem> NewSystemFileSystem();
