#include "hostfiles/windows_files.h"

#include <cstring>
#include <string_view>

#include "hostfiles/record_file.h"
#include "text/cp437.h"

int FileErrorFromSystemError(unsigned long error) {
  switch (error) {
    case 0:
      return file_error::kAccessDenied;  // refused without a reason
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return file_error::kDiskWrite;  // a record that could not be written whole
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
    case ERROR_NOT_ENOUGH_QUOTA:
      return file_error::kOutOfMemory;
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_NO_MEDIA_IN_DRIVE:
      return file_error::kDriveNotReady;
    case ERROR_NOT_LOCKED:
    case ERROR_LOCK_FAILED:
      return file_error::kLockViolation;
    default:
      break;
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

int LastError() { return FileErrorFromSystemError(GetLastError()); }

int SystemName(const ShortText& name, std::wstring* path) {
  const std::string_view text = name.View();
  if (text.empty() || name.WasCut() || text.find('\0') != std::string_view::npos) {
    return file_error::kFileNotFound;
  }
  path->clear();
  path->reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    *path += static_cast<wchar_t>(byte < 0x80 ? char16_t{byte} : Cp437CodePoint(byte));
  }
  return file_error::kNone;
}

OVERLAPPED At(int64_t offset) {
  OVERLAPPED where;
  std::memset(&where, 0, sizeof where);
  where.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu);
  where.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  return where;
}

DWORD OpenFlags(LastLink lastLink) {
  const DWORD asItself = lastLink == LastLink::kRefused ? FILE_FLAG_OPEN_REPARSE_POINT : 0;
  return FILE_ATTRIBUTE_NORMAL | asItself;
}

int CheckDiskFile(HANDLE handle, bool writable, LastLink lastLink, FileIdentity* identity,
                  uint64_t* links) {
  if (GetFileType(handle) != FILE_TYPE_DISK) return file_error::kAccessDenied;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return LastError();
  const bool reparsePoint = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (reparsePoint && lastLink == LastLink::kRefused) {
    return file_error::kSymbolicLink;
  }
  if (writable && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return file_error::kAccessDenied;
  }
  identity->volume = info.dwVolumeSerialNumber;
  identity->file = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  *links = info.nNumberOfLinks;
  return file_error::kNone;
}

Win32File::~Win32File() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

int Win32File::ReadAt(int64_t offset, uint8_t* bytes, std::size_t count, std::size_t* got) {
  OVERLAPPED where = At(offset);
  DWORD read = 0;
  *got = 0;
  if (!ReadFile(handle_, bytes, static_cast<DWORD>(count), &read, &where)) {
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
  const auto bytes = static_cast<uint64_t>(length);
  if (LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                 static_cast<DWORD>(bytes & 0xFFFFFFFFu), static_cast<DWORD>(bytes >> 32),
                 &where)) {
    *taken = true;
    return file_error::kNone;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_LOCK_VIOLATION) {
    *taken = false;
    return file_error::kNone;
  }
  return FileErrorFromSystemError(error);
}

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
  const int error = wrote ? file_error::kDiskWrite : LastError();
  // Part of the line went out (a full disk): the file is cut back to the lines it held.
  if (written > 0) {
    FILE_END_OF_FILE_INFO cut;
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
  handle_ = INVALID_HANDLE_VALUE;
  return closed ? file_error::kNone : LastError();
}
