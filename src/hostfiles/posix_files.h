// What the POSIX sides of the file seam share: DOS names resolved against the real directories,
// and the opening of a regular file. Included only by the POSIX files.
#pragma once

#include <memory>
#include <string>

#include "hostfiles/drive_map.h"
#include "hostfiles/process_user.h"
#include "hostfiles/text_file.h"
#include "text/short_text.h"

// The system path of a DOS name: each component as it is when it exists, else the entry that
// matches it without regard to case, from the directory of its drive when `drives` maps it (else
// a drive is a directory of that name). With `missingFileAllowed`, a last component that matches
// nothing is joined as it is written (a file about to be made); its directories must exist.
int ResolveDosName(const ShortText& name, const DriveMap& drives, std::string* path,
                   bool missingFileAllowed = false);

// Opens `path` with `flags` (open(2)'s, without O_NONBLOCK, which is added while opening so that
// a FIFO cannot hang the open) and `mode` for a file that O_CREAT makes. Anything but a regular
// file is refused (5), and so is a file without any write bit when `writable`: the read-only
// attribute, refused even where root could write. `*fd` is the open descriptor.
int OpenRegularFile(const std::string& path, int flags, unsigned mode, bool writable, int* fd);

// Closes `*fd` and marks it closed (-1). After EINTR the descriptor is gone all the same; any
// other failure is a delayed write that failed (NFS).
int CloseDescriptor(int* fd);

// Run as root, the process becomes for good the user and group that own the open file `fd`,
// unless that is root itself; run as anyone else, nothing changes. On failure `*failed` says
// which part it was.
int WorkAsOwnerOf(int fd, OwnerStep* failed);

// The POSIX side of FileSystem::OpenTextFile.
int OpenPosixTextFile(const ShortText& name, TextAccess access, const ShortText& permissionsOf,
                      const DriveMap& drives, std::unique_ptr<TextFile>* file);
