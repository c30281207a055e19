// Record files on Windows: DOS names are the system's own names, so a name only changes from code
// page 437 to UTF-16; drives, "\" and "/", case and the read-only attribute are the system's
// business, and its error numbers up to 88 are the DOS ones. This is the system's side of the
// buffered record file.
#include "hostfiles/record_file_system.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "hostfiles/buffered_record_file.h"
#include "hostfiles/windows_errors.h"
#include "hostfiles/windows_files.h"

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

namespace {


// An open handle of a disk file, read and written at offsets given with each call.
class Win32File final : public SystemFile {
 public:
  explicit Win32File(HANDLE handle) : handle_(handle) {}
  ~Win32File() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Win32File(const Win32File&) = delete;
  Win32File& operator=(const Win32File&) = delete;

  int ReadAt(int64_t offset, uint8_t* bytes, std::size_t count, std::size_t* got) override {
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

  int WriteAt(int64_t offset, const uint8_t* bytes, std::size_t count, std::size_t* put) override {
    OVERLAPPED where = At(offset);
    DWORD written = 0;
    if (!WriteFile(handle_, bytes, static_cast<DWORD>(count), &written, &where)) return LastError();
    *put = written;
    return file_error::kNone;
  }

  int Length(int64_t* length) override {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle_, &size)) return LastError();
    *length = static_cast<int64_t>(size.QuadPart);
    return file_error::kNone;
  }

  // Locks of the handle, failing at once where another handle holds a lock. The system keeps
  // them binding: while a lock is held, other handles can neither read nor write those bytes.
  int TryLock(int64_t offset, int64_t length, bool* taken) override {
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

  int Unlock(int64_t offset, int64_t length) override {
    OVERLAPPED where = At(offset);
    const auto bytes = static_cast<uint64_t>(length);
    if (UnlockFileEx(handle_, 0, static_cast<DWORD>(bytes & 0xFFFFFFFFu),
                     static_cast<DWORD>(bytes >> 32), &where)) {
      return file_error::kNone;
    }
    return LastError();
  }

  int WorkAsOwner(OwnerStep* failed) override { return WorkAsOwnerOf(handle_, failed); }

  int Close() override {
    const BOOL closed = CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return closed ? file_error::kNone : LastError();
  }

 private:
  HANDLE handle_;
};

class Win32FileSystem final : public FileSystem, public SystemFileOpener {
 public:
  std::unique_ptr<RecordFile> NewRecordFile() override {
    return std::make_unique<BufferedRecordFile>(*this);
  }

  int OpenTextFile(const ShortText& name, TextAccess access, const ShortText& permissionsOf,
                   std::unique_ptr<TextFile>* file) override {
    return OpenWin32TextFile(name, access, permissionsOf, file);
  }

  int OpenSystemFile(const ShortText& name, FileAccess access,
                     std::unique_ptr<SystemFile>* file) override {
    std::wstring path;
    if (const int error = SystemName(name, &path)) return error;

    const bool writable = access == FileAccess::kReadWrite;
    // Never created; others may read and write the file while it is open.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | (writable ? GENERIC_WRITE : 0),
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    // A device (NUL, CON, a pipe) is not a file of records.
    if (const int error = CheckDiskFile(handle, writable)) {
      CloseHandle(handle);
      return error;
    }
    *file = std::make_unique<Win32File>(handle);
    return file_error::kNone;
  }
};

}  // namespace

std::unique_ptr<FileSystem> NewSystemFileSystem() { return std::make_unique<Win32FileSystem>(); }
