// The file seam: files of fixed-size records as the host keeps them, opened by DOS-style name.
// Every operation answers with a status: 0 for success, otherwise an error number (the DOS
// numbers: 2 file not found, 3 path not found, 4 too many open files, 5 access denied, ...,
// 100 a record could not be read whole, 101 a record could not be written whole, 103 not open).
#pragma once

#include <cstdint>
#include <memory>

#include "text/short_text.h"

namespace file_error {
constexpr int kNone = 0;
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kReadPastEnd = 100;
constexpr int kDiskWrite = 101;
constexpr int kNotOpen = 103;
}  // namespace file_error

enum class FileAccess { kReadWrite, kReadOnly };

class RecordFile {
 public:
  virtual ~RecordFile() = default;
  // Opens an existing file (never creates one) at position 0. A name that was cut when it was
  // built is not opened and fails as a missing file.
  virtual int Open(const ShortText& name, uint32_t recordSize,
                   FileAccess access = FileAccess::kReadWrite) = 0;
  // One record into `buffer` (record size bytes); the position moves past what was read.
  virtual int Read(uint8_t* buffer) = 0;
  // The same record seen in place, without a copy: `*record` points at its bytes until the next
  // operation on this file. After a failed read nothing there is a record.
  virtual int ReadInPlace(const uint8_t** record) = 0;
  // One record from `buffer` at the position; it has reached the system when this returns.
  virtual int Write(const uint8_t* buffer) = 0;
  virtual int Seek(int32_t recordNumber) = 0;
  virtual int Position(int32_t* recordNumber) = 0;
  // True when the byte position has reached the file's length.
  virtual int AtEnd(bool* atEnd) = 0;
  virtual int Close() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual std::unique_ptr<RecordFile> NewRecordFile() = 0;
};
