// Record files on a POSIX system: DOS names resolved against the real directories, records read
// through a read-ahead buffer and written straight to the system at their offset.
#include "hostfiles/record_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "hostfiles/dos_name.h"

namespace {

static_assert(sizeof(off_t) >= 8, "record files need 64-bit file offsets");

// A seek to a negative record number: the DOS family's "negative seek".
constexpr int kNegativeSeek = 131;
// A record size of 0: the DOS family's "invalid parameter".
constexpr int kInvalidParameter = 87;
// About this much is read ahead at a time, rounded down to whole records.
constexpr std::size_t kReadAheadBytes = 128 * 1024;

int FileErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return file_error::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return file_error::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return file_error::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return file_error::kAccessDenied;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return file_error::kDiskWrite;
    default:
      return error;
  }
}

std::string Joined(const std::string& directory, std::string_view component) {
  std::string path = directory;
  if (path.back() != '/') path += '/';
  path += component;
  return path;
}

// The entry of `directory` that equals `component` without regard to case; of several, the
// first in byte order, so the choice does not depend on the order the system lists them in.
// kFileNotFound when there is none.
int FindIgnoringCase(const std::string& directory, std::string_view component,
                     std::string* found) {
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) {
    return errno == ENOENT ? file_error::kPathNotFound : FileErrorFromErrno(errno);
  }
  bool any = false;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view entryName(entry->d_name);
    if (SameIgnoringAsciiCase(entryName, component) && (!any || entryName < *found)) {
      found->assign(entryName);
      any = true;
    }
  }
  closedir(listing);
  return any ? file_error::kNone : file_error::kFileNotFound;
}

// The system path of a DOS name: each component as it is when it exists, else the entry that
// matches it without regard to case.
int ResolveDosName(const ShortText& name, std::string* path) {
  const std::string_view text = name.View();
  if (text.empty() || name.WasCut() || text.find('\0') != std::string_view::npos) {
    return file_error::kFileNotFound;
  }
  const DosName split = SplitDosName(text);
  if (split.components.empty()) return file_error::kFileNotFound;

  std::string resolved = split.absolute ? "/" : ".";
  for (std::size_t i = 0; i < split.components.size(); ++i) {
    const std::string& component = split.components[i];
    const bool isFile = i + 1 == split.components.size();
    std::string next = Joined(resolved, component);
    struct stat info;
    if (component != "." && component != ".." && lstat(next.c_str(), &info) != 0) {
      if (errno != ENOENT) return FileErrorFromErrno(errno);
      std::string found;
      const int error = FindIgnoringCase(resolved, component, &found);
      if (error == file_error::kFileNotFound && !isFile) return file_error::kPathNotFound;
      if (error != file_error::kNone) return error;
      next = Joined(resolved, found);
    }
    resolved = std::move(next);
  }
  *path = std::move(resolved);
  return file_error::kNone;
}

class PosixRecordFile final : public RecordFile {
 public:
  PosixRecordFile() = default;
  PosixRecordFile(const PosixRecordFile&) = delete;
  PosixRecordFile& operator=(const PosixRecordFile&) = delete;
  ~PosixRecordFile() override {
    if (fd_ >= 0) close(fd_);
  }

  int Open(const ShortText& name, uint32_t recordSize, FileAccess access) override;
  int Read(uint8_t* buffer) override;
  int Write(const uint8_t* buffer) override;
  int Seek(int32_t recordNumber) override;
  int Position(int32_t* recordNumber) override;
  int AtEnd(bool* atEnd) override;
  int Close() override;

 private:
  // True when the `count` bytes at `offset` are in the read-ahead buffer.
  bool Buffered(int64_t offset, std::size_t count) const {
    return offset >= bufferStart_ &&
           offset + static_cast<int64_t>(count) <= bufferStart_ + static_cast<int64_t>(bufferLength_);
  }
  // Fills the read-ahead buffer from the position on; fewer bytes only at the end of the file.
  int ReadAhead();

  int fd_ = -1;
  bool writable_ = false;
  std::size_t recordSize_ = 0;
  int64_t position_ = 0;
  std::vector<uint8_t> buffer_;
  int64_t bufferStart_ = 0;
  std::size_t bufferLength_ = 0;
};

int PosixRecordFile::Open(const ShortText& name, uint32_t recordSize, FileAccess access) {
  if (fd_ >= 0) Close();
  if (recordSize == 0) return kInvalidParameter;
  std::string path;
  if (const int error = ResolveDosName(name, &path)) return error;

  const bool writable = access == FileAccess::kReadWrite;
  // Never O_CREAT. O_NONBLOCK only so that a FIFO cannot hang the open before it is refused.
  const int flags = (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd;
  do {
    fd = open(path.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return FileErrorFromErrno(errno);

  int error = file_error::kNone;
  struct stat info;
  if (fstat(fd, &info) != 0) {
    error = FileErrorFromErrno(errno);
  } else if (!S_ISREG(info.st_mode)) {
    error = file_error::kAccessDenied;
  } else if (writable && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    // No write bit at all is the read-only attribute: refused even where root could write.
    error = file_error::kAccessDenied;
  } else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    error = FileErrorFromErrno(errno);
  }
  if (error != file_error::kNone) {
    close(fd);
    return error;
  }

  fd_ = fd;
  writable_ = writable;
  recordSize_ = recordSize;
  position_ = 0;
  buffer_.resize(std::max<std::size_t>(recordSize_, kReadAheadBytes / recordSize_ * recordSize_));
  bufferStart_ = 0;
  bufferLength_ = 0;
  return file_error::kNone;
}

int PosixRecordFile::ReadAhead() {
  bufferStart_ = position_;
  bufferLength_ = 0;
  while (bufferLength_ < buffer_.size()) {
    const ssize_t n = pread(fd_, buffer_.data() + bufferLength_, buffer_.size() - bufferLength_,
                            static_cast<off_t>(bufferStart_ + static_cast<int64_t>(bufferLength_)));
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = FileErrorFromErrno(errno);
      bufferLength_ = 0;
      return error;
    }
    bufferLength_ += static_cast<std::size_t>(n);
  }
  return file_error::kNone;
}

int PosixRecordFile::Read(uint8_t* buffer) {
  if (fd_ < 0) return file_error::kNotOpen;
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

int PosixRecordFile::Write(const uint8_t* buffer) {
  if (fd_ < 0) return file_error::kNotOpen;
  if (!writable_) return file_error::kAccessDenied;
  const int64_t end = position_ + static_cast<int64_t>(recordSize_);
  // A write replaces a record that is there; it never makes the file longer, not even when
  // another program has shortened the file since the record was read ahead. The length is asked
  // of the system the cheapest way (records go through pread and pwrite, which leave the
  // descriptor's offset alone).
  const off_t size = lseek(fd_, 0, SEEK_END);
  if (size < 0) return FileErrorFromErrno(errno);
  const int64_t length = static_cast<int64_t>(size);
  // Whatever was read ahead beyond the file's end is gone: the reads that follow see the file
  // as it is now.
  if (bufferStart_ + static_cast<int64_t>(bufferLength_) > length) {
    bufferLength_ = length > bufferStart_ ? static_cast<std::size_t>(length - bufferStart_) : 0;
  }
  if (end > length) return file_error::kDiskWrite;

  std::size_t written = 0;
  while (written < recordSize_) {
    const ssize_t n = pwrite(fd_, buffer + written, recordSize_ - written,
                             static_cast<off_t>(position_ + static_cast<int64_t>(written)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      bufferLength_ = 0;  // what the file now holds there is not known
      return n == 0 ? file_error::kDiskWrite : FileErrorFromErrno(errno);
    }
    written += static_cast<std::size_t>(n);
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

int PosixRecordFile::Seek(int32_t recordNumber) {
  if (fd_ < 0) return file_error::kNotOpen;
  if (recordNumber < 0) return kNegativeSeek;
  position_ = static_cast<int64_t>(recordNumber) * static_cast<int64_t>(recordSize_);
  return file_error::kNone;
}

int PosixRecordFile::Position(int32_t* recordNumber) {
  if (fd_ < 0) return file_error::kNotOpen;
  *recordNumber = static_cast<int32_t>(position_ / static_cast<int64_t>(recordSize_));
  return file_error::kNone;
}

int PosixRecordFile::AtEnd(bool* atEnd) {
  if (fd_ < 0) return file_error::kNotOpen;
  // Bytes already read ahead at the position: not at the end, and no need to ask the system.
  if (Buffered(position_, 1)) {
    *atEnd = false;
    return file_error::kNone;
  }
  if (const int error = ReadAhead()) return error;
  *atEnd = bufferLength_ == 0;
  return file_error::kNone;
}

int PosixRecordFile::Close() {
  if (fd_ < 0) return file_error::kNotOpen;
  const int result = close(fd_);
  const int error = errno;
  fd_ = -1;
  bufferLength_ = 0;
  // After EINTR the descriptor is gone all the same.
  return result == 0 || error == EINTR ? file_error::kNone : FileErrorFromErrno(error);
}

class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<RecordFile> NewRecordFile() override {
    return std::make_unique<PosixRecordFile>();
  }
};

}  // namespace

std::unique_ptr<FileSystem> NewSystemFileSystem() { return std::make_unique<PosixFileSystem>(); }
