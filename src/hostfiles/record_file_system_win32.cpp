// Record files on Windows: DOS names are the system's own names, so a name only changes from code
// page 437 to UTF-16; drives, "\" and "/", case and the read-only attribute are the system's
// business, and its error numbers are already the DOS ones. Records are read through a
// read-ahead buffer and written straight to the system at their offset.
#include "hostfiles/record_file_system.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "screen/cp437.h"

namespace {

// A record size of 0: the system's "invalid parameter".
constexpr int kInvalidParameter = 87;
// About this much is read ahead at a time, rounded down to whole records.
constexpr std::size_t kReadAheadBytes = 128 * 1024;

// The error of the call that just failed. A full disk is a record that could not be written whole.
int LastError() {
  const DWORD error = GetLastError();
  if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) return file_error::kDiskWrite;
  return error == 0 ? file_error::kAccessDenied : static_cast<int>(error);
}

// A name in UTF-16: ASCII as it is (the system judges what a name may hold), the upper half of
// code page 437 as its characters.
std::wstring SystemName(std::string_view name) {
  std::wstring wide;
  wide.reserve(name.size());
  for (char c : name) {
    const auto byte = static_cast<uint8_t>(c);
    wide += static_cast<wchar_t>(byte < 0x80 ? char16_t{byte} : Cp437CodePoint(byte));
  }
  return wide;
}

OVERLAPPED At(int64_t offset) {
  OVERLAPPED where;
  std::memset(&where, 0, sizeof where);
  where.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu);
  where.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  return where;
}

class Win32RecordFile final : public RecordFile {
 public:
  Win32RecordFile() = default;
  Win32RecordFile(const Win32RecordFile&) = delete;
  Win32RecordFile& operator=(const Win32RecordFile&) = delete;
  ~Win32RecordFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }

  int Open(const ShortText& name, uint32_t recordSize, FileAccess access) override;
  int Read(uint8_t* buffer) override;
  int Write(const uint8_t* buffer) override;
  int Seek(int32_t recordNumber) override;
  int Position(int32_t* recordNumber) override;
  int AtEnd(bool* atEnd) override;
  int Close() override;

 private:
  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
  // True when the `count` bytes at `offset` are in the read-ahead buffer.
  bool Buffered(int64_t offset, std::size_t count) const {
    return offset >= bufferStart_ &&
           offset + static_cast<int64_t>(count) <= bufferStart_ + static_cast<int64_t>(bufferLength_);
  }
  // Fills the read-ahead buffer from the position on; fewer bytes only at the end of the file.
  int ReadAhead();

  HANDLE handle_ = INVALID_HANDLE_VALUE;
  bool writable_ = false;
  std::size_t recordSize_ = 0;
  int64_t position_ = 0;
  std::vector<uint8_t> buffer_;
  int64_t bufferStart_ = 0;
  std::size_t bufferLength_ = 0;
};

int Win32RecordFile::Open(const ShortText& name, uint32_t recordSize, FileAccess access) {
  if (IsOpen()) Close();
  if (recordSize == 0) return kInvalidParameter;
  const std::string_view text = name.View();
  if (text.empty() || name.WasCut() || text.find('\0') != std::string_view::npos) {
    return file_error::kFileNotFound;
  }

  const bool writable = access == FileAccess::kReadWrite;
  // Never created; others may read and write the file while it is open.
  const std::wstring path = SystemName(text);
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | (writable ? GENERIC_WRITE : 0),
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  // A device (NUL, CON, a pipe) is not a file of records. The read-only attribute refuses writing
  // whoever asks: the system does so itself, but a system that keeps the attribute as missing
  // write permission (wine) lets a privileged account through.
  BY_HANDLE_FILE_INFORMATION info;
  int error = file_error::kNone;
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    error = file_error::kAccessDenied;
  } else if (!GetFileInformationByHandle(handle, &info)) {
    error = LastError();
  } else if (writable && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    error = file_error::kAccessDenied;
  }
  if (error != file_error::kNone) {
    CloseHandle(handle);
    return error;
  }

  handle_ = handle;
  writable_ = writable;
  recordSize_ = recordSize;
  position_ = 0;
  buffer_.resize(std::max<std::size_t>(recordSize_, kReadAheadBytes / recordSize_ * recordSize_));
  bufferStart_ = 0;
  bufferLength_ = 0;
  return file_error::kNone;
}

int Win32RecordFile::ReadAhead() {
  bufferStart_ = position_;
  bufferLength_ = 0;
  while (bufferLength_ < buffer_.size()) {
    OVERLAPPED where = At(bufferStart_ + static_cast<int64_t>(bufferLength_));
    DWORD read = 0;
    if (!ReadFile(handle_, buffer_.data() + bufferLength_,
                  static_cast<DWORD>(buffer_.size() - bufferLength_), &read, &where)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      const int error = LastError();
      bufferLength_ = 0;
      return error;
    }
    if (read == 0) break;
    bufferLength_ += read;
  }
  return file_error::kNone;
}

int Win32RecordFile::Read(uint8_t* buffer) {
  if (!IsOpen()) return file_error::kNotOpen;
  if (!Buffered(position_, recordSize_)) {
    if (const int error = ReadAhead()) return error;
    if (bufferLength_ < recordSize_) {
      std::memcpy(buffer, buffer_.data(), bufferLength_);
      position_ += static_cast<int64_t>(bufferLength_);
      return file_error::kReadPastEnd;
    }
  }
  std::memcpy(buffer, buffer_.data() + (position_ - bufferStart_), recordSize_);
  position_ += static_cast<int64_t>(recordSize_);
  return file_error::kNone;
}

int Win32RecordFile::Write(const uint8_t* buffer) {
  if (!IsOpen()) return file_error::kNotOpen;
  if (!writable_) return file_error::kAccessDenied;
  const int64_t end = position_ + static_cast<int64_t>(recordSize_);
  // A write replaces a record that is there; it never makes the file longer, not even when
  // another program has shortened the file since the record was read ahead.
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle_, &size)) return LastError();
  const int64_t length = static_cast<int64_t>(size.QuadPart);
  // Whatever was read ahead beyond the file's end is gone: the reads that follow see the file
  // as it is now.
  if (bufferStart_ + static_cast<int64_t>(bufferLength_) > length) {
    bufferLength_ = length > bufferStart_ ? static_cast<std::size_t>(length - bufferStart_) : 0;
  }
  if (end > length) return file_error::kDiskWrite;

  std::size_t written = 0;
  while (written < recordSize_) {
    OVERLAPPED where = At(position_ + static_cast<int64_t>(written));
    DWORD count = 0;
    const BOOL done =
        WriteFile(handle_, buffer + written, static_cast<DWORD>(recordSize_ - written), &count, &where);
    if (!done || count == 0) {
      const int error = done ? file_error::kDiskWrite : LastError();
      bufferLength_ = 0;  // what the file now holds there is not known
      return error;
    }
    written += count;
  }

  // Keep the read-ahead in step with what was written.
  const int64_t from = std::max(position_, bufferStart_);
  const int64_t to = std::min(end, bufferStart_ + static_cast<int64_t>(bufferLength_));
  if (from < to) {
    std::memcpy(buffer_.data() + (from - bufferStart_), buffer + (from - position_),
                static_cast<std::size_t>(to - from));
  }
  position_ = end;
  return file_error::kNone;
}

int Win32RecordFile::Seek(int32_t recordNumber) {
  if (!IsOpen()) return file_error::kNotOpen;
  if (recordNumber < 0) return ERROR_NEGATIVE_SEEK;
  position_ = static_cast<int64_t>(recordNumber) * static_cast<int64_t>(recordSize_);
  return file_error::kNone;
}

int Win32RecordFile::Position(int32_t* recordNumber) {
  if (!IsOpen()) return file_error::kNotOpen;
  *recordNumber = static_cast<int32_t>(position_ / static_cast<int64_t>(recordSize_));
  return file_error::kNone;
}

int Win32RecordFile::AtEnd(bool* atEnd) {
  if (!IsOpen()) return file_error::kNotOpen;
  // Bytes already read ahead at the position: not at the end, and no need to ask the system.
  if (Buffered(position_, 1)) {
    *atEnd = false;
    return file_error::kNone;
  }
  if (const int error = ReadAhead()) return error;
  *atEnd = bufferLength_ == 0;
  return file_error::kNone;
}

int Win32RecordFile::Close() {
  if (!IsOpen()) return file_error::kNotOpen;
  const BOOL closed = CloseHandle(handle_);
  const int error = closed ? file_error::kNone : LastError();
  handle_ = INVALID_HANDLE_VALUE;
  bufferLength_ = 0;
  return error;
}

class Win32FileSystem final : public FileSystem {
 public:
  std::unique_ptr<RecordFile> NewRecordFile() override {
    return std::make_unique<Win32RecordFile>();
  }
};

}  // namespace

std::unique_ptr<FileSystem> NewSystemFileSystem() { return std::make_unique<Win32FileSystem>(); }
