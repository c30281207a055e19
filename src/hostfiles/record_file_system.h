// The operating system's files behind the file seam, named the DOS way: "\" and "/" separate,
// a name is matched without regard to case when no exact match exists, and "C:" is the directory
// of that name unless FileSystem::MapDrives maps the drive (on POSIX; Windows has its own).
#pragma once

#include <memory>

#include "hostfiles/record_file.h"

std::unique_ptr<FileSystem> NewSystemFileSystem();
