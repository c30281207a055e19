// The Windows side of the file seam: one open-handle class for record files and text files,
// names converted to UTF-16, the checked opening of a handle, and Windows error numbers mapped
// to the DOS family (see FileErrorFromSystemError). Included only by the Windows files.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "hostfiles/buffered_record_file.h"
#include "hostfiles/file_owner.h"
#include "hostfiles/record_file.h"
#include "hostfiles/text_file.h"
#include "text/short_text.h"

// A Windows error number in the DOS family: the DOS numbers up to 88 keep their meaning, the
// drive's critical errors become 150 to 162, common later numbers get the DOS number of the same
// meaning (123, 206 and 267 keep their own), and any other number becomes a hardware failure.
int FileErrorFromSystemError(unsigned long error);

// The error of the call that just failed, in the DOS family.
int LastError();

// A name in UTF-16. ASCII is kept (the system decides which characters a name may hold). A name
// that is valid UTF-8 beyond ASCII (typed on the command line, or built from such a name) is
// decoded as UTF-8; any other (a host's name) is read as code page 437. A name cut when it was
// built is too long (206); an empty name or one holding a NUL is missing (2).
int SystemName(const ShortText& name, std::wstring* path);

OVERLAPPED At(int64_t offset);

// Whether a reparse point with this tag redirects to another name (a symbolic link, a junction
// or mount point, a Linux-subsystem link); such a point is refused wherever links are. Other
// reparse points (cloud placeholders, deduplicated or compressed files, files kept by a storage
// manager) are ordinary files whose data comes through a system filter.
bool ReparseTagIsLink(DWORD tag);

// A handle of a disk file and what is known of it once opened.
struct OpenedHandle {
  HANDLE handle = INVALID_HANDLE_VALUE;
  FileIdentity identity;
  uint64_t links = 0;
};

// Opens `path` with CreateFileW (`access`, `security` and `disposition` passed through; other
// programs may read and write the file meanwhile) and checks the handle (CheckDiskFile). When
// `lastLink` refuses links, a reparse point at the last part of the name is first opened as
// itself: a link is refused (170); any other kind is opened again normally so that its data
// comes through the system's filter, and is kept only if the name still leads to the same file
// (otherwise someone swapped in a link meanwhile: 170).
int OpenDiskFile(const std::wstring& path, DWORD access, SECURITY_ATTRIBUTES* security,
                 DWORD disposition, bool writable, LastLink lastLink, OpenedHandle* opened);

// Which file an opened handle is and how many names it has. A handle that is not a disk file
// (NUL, CON, a pipe) is refused (5), and so is a file with the read-only attribute when
// `writable`: the system refuses writing it itself, but a system that keeps the attribute as
// missing write permission (wine) lets a privileged account through. `*reparsePoint` says
// whether the handle is a reparse point's own.
int CheckDiskFile(HANDLE handle, bool writable, OpenedHandle* opened, bool* reparsePoint);

// An open handle of a disk file, read and written at offsets given with each call; a text file's
// lines go to the end of the file, wherever that is by then.
class Win32File final : public SystemFile, public TextFile {
 public:
  Win32File(HANDLE handle, FileIdentity identity) : handle_(handle), identity_(identity) {}
  ~Win32File() override;
  Win32File(const Win32File&) = delete;
  Win32File& operator=(const Win32File&) = delete;

  int ReadAt(int64_t offset, uint8_t* bytes, std::size_t count, std::size_t* got) override;
  int WriteAt(int64_t offset, const uint8_t* bytes, std::size_t count, std::size_t* put) override;
  int Length(int64_t* length) override;
  // Locks of the handle, failing at once where another handle holds a lock. The system keeps
  // them binding: while a lock is held, other handles can neither read nor write those bytes.
  int TryLock(int64_t offset, int64_t length, bool* taken) override;
  int Unlock(int64_t offset, int64_t length) override;
  // UnlockFileEx lets go of one lock, named by exactly its bytes.
  bool UnlocksStretches() const override { return false; }
  int Append(std::string_view bytes) override;
  int Truncate(int64_t length) override;
  // FlushFileBuffers: what was written, on the disk itself.
  int Sync() override;
  // The text file's lock: every byte it has or may come to have.
  int TryLock(bool* taken) override { return TryLock(0, INT64_MAX, taken); }
  int Close() override;
  FileIdentity Identity() const override { return identity_; }
  // Always unknown: Windows cannot switch a running process to another account, so a program
  // runs as the account that started it and has no use for the owner.
  int Owner(FileOwner* owner) override;

 private:
  HANDLE handle_;
  FileIdentity identity_;
};
