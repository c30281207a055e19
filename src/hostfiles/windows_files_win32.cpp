#include "hostfiles/windows_files.h"

#include <cstring>
#include <string_view>

#include "hostfiles/record_file.h"
#include "text/cp437.h"

namespace {

// Windows' numbers that are not the DOS family's own, each with the number of the same meaning;
// the DOS numbers up to 88 that are not here keep their own.
const struct {
  unsigned long system;
  int error;
} kSystemErrors[] = {
    {0, file_error::kAccessDenied},  // refused without a reason
    {ERROR_DISK_FULL, file_error::kDiskWrite},  // a record that could not be written whole
    {ERROR_HANDLE_DISK_FULL, file_error::kDiskWrite},
    {ERROR_OUTOFMEMORY, file_error::kOutOfMemory},
    {ERROR_NO_SYSTEM_RESOURCES, file_error::kOutOfMemory},
    {ERROR_NOT_ENOUGH_QUOTA, file_error::kOutOfMemory},
    {ERROR_DEVICE_NOT_CONNECTED, file_error::kDriveNotReady},
    {ERROR_NO_MEDIA_IN_DRIVE, file_error::kDriveNotReady},
    {ERROR_SEM_TIMEOUT, file_error::kDriveNotReady},  // a network drive that did not answer
    {ERROR_NETWORK_UNREACHABLE, file_error::kDriveNotReady},
    {ERROR_FILE_OFFLINE, file_error::kDriveNotReady},
    {362, file_error::kDriveNotReady},  // the cloud files' provider is not running
    {ERROR_NOT_LOCKED, file_error::kLockViolation},
    {ERROR_LOCK_FAILED, file_error::kLockViolation},
    {ERROR_ALREADY_EXISTS, file_error::kFileExists},
    {ERROR_INVALID_NAME, file_error::kInvalidName},
    {ERROR_BAD_PATHNAME, file_error::kInvalidName},
    {ERROR_FILENAME_EXCED_RANGE, file_error::kNameTooLong},
    {ERROR_DIRECTORY, file_error::kDirectoryExpected},
    {ERROR_CANT_RESOLVE_FILENAME, file_error::kPathNotFound},  // links that go round
    {ERROR_DELETE_PENDING, file_error::kAccessDenied},
    {ERROR_CANT_ACCESS_FILE, file_error::kAccessDenied},
    {ERROR_PRIVILEGE_NOT_HELD, file_error::kAccessDenied},
    {740, file_error::kAccessDenied},  // the account must be raised to administrator
    {225, file_error::kAccessDenied},  // a virus scanner keeps the file closed
    {226, file_error::kAccessDenied},
};

}  // namespace

int FileErrorFromSystemError(unsigned long error) {
  for (const auto& known : kSystemErrors) {
    if (known.system == error) return known.error;
  }
  // The drive's critical errors 19 to 31 (write-protected to general failure) are 150 to 162;
  // the other DOS numbers keep their meaning. A number beyond them means nothing in DOS (100,
  // 101 and 103 there are the record files' own), so it is a hardware failure.
  if (error >= ERROR_WRITE_PROTECT && error <= ERROR_GEN_FAILURE) {
    return static_cast<int>(error) - ERROR_WRITE_PROTECT + 150;
  }
  if (error <= ERROR_NET_WRITE_FAULT) return static_cast<int>(error);
  return file_error::kHardwareFailure;
}

// Call it straight after the failure: another system call in between may replace the thread's last
// error.
int LastError() { return FileErrorFromSystemError(GetLastError()); }

int SystemName(const ShortText& name, std::wstring* path) {
  const std::string_view text = name.View();
  if (name.WasCut()) return file_error::kNameTooLong;
  if (text.empty() || text.find('\0') != std::string_view::npos) return file_error::kFileNotFound;
  path->clear();
  if (IsUtf8BeyondAscii(text)) {
    const int size = static_cast<int>(text.size());
    const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    path->assign(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, &(*path)[0], units);
    return file_error::kNone;
  }
  path->reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    *path += static_cast<wchar_t>(byte < 0x80 ? char16_t{byte} : Cp437CodePoint(byte));
  }
  return file_error::kNone;
}

// Splits the offset into two 32-bit halves: 0x100000010 becomes Offset 0x10 and OffsetHigh 1.
OVERLAPPED At(int64_t offset) {
  OVERLAPPED where;
  // Zeroing also leaves hEvent null; a stray value there would be taken for an event handle.
  std::memset(&where, 0, sizeof where);
  where.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu);
  where.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  return where;
}

bool ReparseTagIsLink(DWORD tag) { return IsReparseTagNameSurrogate(tag) != 0; }

int CheckDiskFile(HANDLE handle, bool writable, OpenedHandle* opened, bool* reparsePoint) {
  if (GetFileType(handle) != FILE_TYPE_DISK) return file_error::kAccessDenied;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return LastError();
  *reparsePoint = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (writable && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return file_error::kAccessDenied;
  }
  opened->identity.volume = info.dwVolumeSerialNumber;
  opened->identity.file = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  opened->links = info.nNumberOfLinks;
  return file_error::kNone;
}

namespace {

// The handle of `path`, reparse points at its end opened as themselves or followed; closed again
// when its checks fail.
int OpenChecked(const std::wstring& path, DWORD access, SECURITY_ATTRIBUTES* security,
                DWORD disposition, bool writable, bool asItself, OpenedHandle* opened,
                bool* reparsePoint) {
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | (asItself ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  opened->handle = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, security,
                               disposition, flags, nullptr);
  if (opened->handle == INVALID_HANDLE_VALUE) return LastError();
  const int error = CheckDiskFile(opened->handle, writable, opened, reparsePoint);
  if (error != file_error::kNone) {
    CloseHandle(opened->handle);
    opened->handle = INVALID_HANDLE_VALUE;
  }
  return error;
}

// The tag of the reparse point whose own handle `handle` is.
int ReparseTag(HANDLE handle, DWORD* tag) {
  FILE_ATTRIBUTE_TAG_INFO info;
  if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info)) {
    return LastError();
  }
  *tag = info.ReparseTag;
  return file_error::kNone;
}

}  // namespace

int OpenDiskFile(const std::wstring& path, DWORD access, SECURITY_ATTRIBUTES* security,
                 DWORD disposition, bool writable, LastLink lastLink, OpenedHandle* opened) {
  const bool refused = lastLink == LastLink::kRefused;
  bool reparsePoint = false;
  if (const int error = OpenChecked(path, access, security, disposition, writable, refused,
                                    opened, &reparsePoint)) {
    return error;
  }
  if (!refused || !reparsePoint) return file_error::kNone;
  DWORD tag = 0;
  int error = ReparseTag(opened->handle, &tag);
  if (error == file_error::kNone && ReparseTagIsLink(tag)) error = file_error::kSymbolicLink;
  const FileIdentity point = opened->identity;
  CloseHandle(opened->handle);
  opened->handle = INVALID_HANDLE_VALUE;
  if (error != file_error::kNone) return error;
  // The file itself, through the filter that keeps its data; it exists by now.
  if ((error = OpenChecked(path, access, nullptr, OPEN_EXISTING, writable, false, opened,
                           &reparsePoint)) != 0) {
    return error;
  }
  if (opened->identity == point) return file_error::kNone;
  CloseHandle(opened->handle);
  opened->handle = INVALID_HANDLE_VALUE;
  return file_error::kSymbolicLink;
}

Win32File::~Win32File() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

int Win32File::ReadAt(int64_t offset, uint8_t* bytes, std::size_t count, std::size_t* got) {
  OVERLAPPED where = At(offset);
  DWORD read = 0;
  *got = 0;
  if (!ReadFile(handle_, bytes, static_cast<DWORD>(count), &read, &where)) {
    // A read with an explicit offset at or past the end fails with this error instead of
    // succeeding with no bytes. It is answered as success with `*got` still 0, which callers take
    // as the end of the file.
    if (GetLastError() == ERROR_HANDLE_EOF) return file_error::kNone;
    return LastError();
  }
  *got = read;
  return file_error::kNone;
}

int Win32File::WriteAt(int64_t offset, const uint8_t* bytes, std::size_t count,
                       std::size_t* put) {
  OVERLAPPED where = At(offset);
  DWORD written = 0;
  // A short write is no error here: `*put` tells the caller how much went out, and stays unset on
  // failure.
  if (!WriteFile(handle_, bytes, static_cast<DWORD>(count), &written, &where)) return LastError();
  *put = written;
  return file_error::kNone;
}

int Win32File::Length(int64_t* length) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle_, &size)) return LastError();
  *length = static_cast<int64_t>(size.QuadPart);
  return file_error::kNone;
}

int Win32File::TryLock(int64_t offset, int64_t length, bool* taken) {
  OVERLAPPED where = At(offset);
  // The length is split like an offset: INT64_MAX gives low 0xFFFFFFFF and high 0x7FFFFFFF.
  const auto bytes = static_cast<uint64_t>(length);
  if (LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                 static_cast<DWORD>(bytes & 0xFFFFFFFFu), static_cast<DWORD>(bytes >> 32),
                 &where)) {
    *taken = true;
    return file_error::kNone;
  }
  const DWORD error = GetLastError();
  // A lock held elsewhere is an answer, not a failure: the status is kNone and `*taken` is false,
  // so the caller can try again.
  if (error == ERROR_LOCK_VIOLATION) {
    *taken = false;
    return file_error::kNone;
  }
  return FileErrorFromSystemError(error);
}

// Offset and length must repeat those given to TryLock. Bytes that are not locked come back as
// kLockViolation.
int Win32File::Unlock(int64_t offset, int64_t length) {
  OVERLAPPED where = At(offset);
  const auto bytes = static_cast<uint64_t>(length);
  if (UnlockFileEx(handle_, 0, static_cast<DWORD>(bytes & 0xFFFFFFFFu),
                   static_cast<DWORD>(bytes >> 32), &where)) {
    return file_error::kNone;
  }
  return LastError();
}

int Win32File::Append(std::string_view bytes) {
  // Taken before the write, as the length to return to if only part of the line goes out.
  int64_t before = 0;
  if (const int error = Length(&before)) return error;
  // Both offsets all ones: the write goes to the end of the file, wherever that is by then.
  OVERLAPPED end;
  std::memset(&end, 0, sizeof end);
  end.Offset = 0xFFFFFFFFu;
  end.OffsetHigh = 0xFFFFFFFFu;
  DWORD written = 0;
  const BOOL wrote =
      WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, &end);
  if (wrote && written == bytes.size()) return file_error::kNone;
  // Saved now, because the cut below may change the last error. A write that succeeds but falls
  // short has no system error, hence kDiskWrite.
  const int error = wrote ? file_error::kDiskWrite : LastError();
  // Part of the line went out (a full disk): the file is cut back to the lines it held.
  if (written > 0) {
    FILE_END_OF_FILE_INFO cut;
    // With 1000 bytes before and 30 of 80 written, the file goes from 1030 back to 1000. If the
    // cut fails, its own error is returned instead.
    cut.EndOfFile.QuadPart = before;
    if (!SetFileInformationByHandle(handle_, FileEndOfFileInfo, &cut, sizeof cut)) {
      return LastError();
    }
  }
  return error;
}

int Win32File::Truncate(int64_t length) {
  int64_t now = 0;
  if (const int error = Length(&now)) return error;
  if (length >= now) return file_error::kNone;
  FILE_END_OF_FILE_INFO cut;
  cut.EndOfFile.QuadPart = length;
  return SetFileInformationByHandle(handle_, FileEndOfFileInfo, &cut, sizeof cut) ? file_error::kNone
                                                                                 : LastError();
}

int Win32File::Sync() { return FlushFileBuffers(handle_) ? file_error::kNone : LastError(); }

int Win32File::Owner(FileOwner* owner) {
  *owner = FileOwner{};
  return file_error::kNone;
}

int Win32File::Close() {
  const BOOL closed = CloseHandle(handle_);
  // Cleared even when closing failed, so that the destructor does not close the handle a second
  // time.
  handle_ = INVALID_HANDLE_VALUE;
  return closed ? file_error::kNone : LastError();
}
