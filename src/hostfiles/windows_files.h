// What the Windows sides of the file seam share: names from code page 437 to UTF-16, offsets for
// the calls that take them, the checks on an opened handle. Included only by the Windows files.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "hostfiles/process_user.h"
#include "hostfiles/text_file.h"
#include "text/short_text.h"

// The error of the call that just failed, in the DOS family.
int LastError();

// A name in UTF-16: ASCII as it is (the system judges what a name may hold), the upper half of
// code page 437 as its characters. An empty name, one cut when it was built or one holding a NUL
// is missing (2).
int SystemName(const ShortText& name, std::wstring* path);

OVERLAPPED At(int64_t offset);

// A handle that is not a disk file (NUL, CON, a pipe) is refused (5), and so is a file with the
// read-only attribute when `writable`: the system refuses writing it itself, but a system that
// keeps the attribute as missing write permission (wine) lets a privileged account through.
int CheckDiskFile(HANDLE handle, bool writable);

// The owner of the open file `handle` is never taken: Windows has no switch of a running
// process's user, and a purge runs as the account that starts it.
int WorkAsOwnerOf(HANDLE handle, OwnerStep* failed);

// The Windows side of FileSystem::OpenTextFile.
int OpenWin32TextFile(const ShortText& name, TextAccess access, const ShortText& permissionsOf,
                      std::unique_ptr<TextFile>* file);
