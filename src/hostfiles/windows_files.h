// The files of Windows behind the file seam: one open handle for the record files and the text
// files alike, names in UTF-16, offsets for the calls that take them, the checked opening of a
// handle, and the system's error numbers turned into the DOS family's: the DOS numbers up to 88
// keep their meaning, the drive's critical errors become 150 to 162, the common numbers beyond
// them get the number of the same meaning (or keep their own: 123, 206, 267), and no other number
// passes through as it is. Included only by the Windows files.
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

int FileErrorFromSystemError(unsigned long error);

// The error of the call that just failed, in the DOS family.
int LastError();

// A name in UTF-16: ASCII as it is (the system judges what a name may hold); a name that is UTF-8
// beyond ASCII (one typed on the command line, and so every name made from it) as its
// characters, and any other (the host's names) with the upper half of code page 437 as its
// characters. A name cut when it was built is too long (206); an empty one, or one holding a NUL,
// is missing (2).
int SystemName(const ShortText& name, std::wstring* path);

OVERLAPPED At(int64_t offset);

// Whether a reparse point of this tag stands for another name (a symbolic link, a junction or
// mount point, a link of the Linux subsystem): such a point at a name's last part is refused where
// links are. Any other (a cloud file's placeholder, a deduplicated or compressed file, a file kept
// by a storage manager) is the file itself, whose data the system's filter gives.
bool ReparseTagIsLink(DWORD tag);

// A handle of a disk file and what is known of it once opened.
struct OpenedHandle {
  HANDLE handle = INVALID_HANDLE_VALUE;
  FileIdentity identity;
  uint64_t links = 0;
};

// Opens `path` with CreateFileW (`access`, `security`, `disposition` as it takes them; others may
// read and write the file meanwhile) and checks the handle (CheckDiskFile). Where `lastLink`
// refuses links, a reparse point at the name's last part is opened as itself: a link (by its
// tag) is refused (170); any other is opened again the ordinary way, so that its data comes
// through the system's filter, and kept only while the name still leads to the same file (else
// refused, 170, as a link put there meanwhile).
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
  // Not known: Windows has no switch of a running process's user, and a purge runs as the
  // account that starts it.
  int Owner(FileOwner* owner) override;

 private:
  HANDLE handle_;
  FileIdentity identity_;
};
