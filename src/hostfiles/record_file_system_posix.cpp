// Record files on a POSIX system: DOS names resolved against the real directories, and the
// system's side of the buffered record file.
#include "hostfiles/record_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hostfiles/buffered_record_file.h"
#include "hostfiles/posix_errors.h"
#include "hostfiles/posix_files.h"

static_assert(sizeof(off_t) >= 8, "record files need 64-bit file offsets");

int FileErrorFromErrno(int error, SystemCall call) {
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
    case ENOMEM:
      return file_error::kOutOfMemory;
    case EBADF:
      return file_error::kNotOpen;
    case EINVAL:
      return file_error::kInvalidParameter;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case ESTALE:
    case ETIMEDOUT:
    case ENOTCONN:
    case EHOSTDOWN:
      return file_error::kDriveNotReady;
    case EIO:
      return call == SystemCall::kRead    ? file_error::kDeviceReadFault
             : call == SystemCall::kWrite ? file_error::kDeviceWriteFault
                                          : file_error::kHardwareFailure;
    case EBADMSG:
    case EUCLEAN:
      return file_error::kDataError;
    case ENOLCK:
      return file_error::kSharingBufferExceeded;  // no room for another lock
    case EDEADLK:
      return file_error::kLockViolation;
    default:
      return file_error::kHardwareFailure;
  }
}

namespace {

// Locks of the open file description (Linux): they belong to this descriptor's open file, not to
// the process, so no other close in the process ends them, and they conflict with every other
// holder's lock, a board's classic fcntl record locks included. Without them, the classic locks of
// the process: they conflict the same way, but the process's locks on a file are one set, so a
// file's last lock is never let go of as the whole file (that would end the run lock, taken on
// another open file of users.dat), and any close of the file ends them all (the run lock ends
// with the scan's close of users.dat).
#ifdef F_OFD_SETLK
constexpr int kSetLock = F_OFD_SETLK;
constexpr bool kLocksOfTheOpenFile = true;
#else
constexpr int kSetLock = F_SETLK;
constexpr bool kLocksOfTheOpenFile = false;
#endif

struct flock Range(short type, int64_t offset, int64_t length) {
  struct flock lock;
  std::memset(&lock, 0, sizeof lock);  // l_pid must be 0 for a lock of the open file
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = static_cast<off_t>(length);
  return lock;
}

// An open descriptor of a regular file; records go through pread and pwrite, which leave the
// descriptor's offset alone.
class PosixFile final : public SystemFile {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override {
    if (fd_ >= 0) close(fd_);
  }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  int ReadAt(int64_t offset, uint8_t* bytes, std::size_t count, std::size_t* got) override {
    ssize_t n;
    do {
      n = pread(fd_, bytes, count, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    if (n < 0) return FileErrorFromErrno(errno, SystemCall::kRead);
    *got = static_cast<std::size_t>(n);
    return file_error::kNone;
  }

  int WriteAt(int64_t offset, const uint8_t* bytes, std::size_t count, std::size_t* put) override {
    ssize_t n;
    do {
      n = pwrite(fd_, bytes, count, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    if (n < 0) return FileErrorFromErrno(errno, SystemCall::kWrite);
    *put = static_cast<std::size_t>(n);
    return file_error::kNone;
  }

  // The cheapest way to ask: the descriptor's own offset is not used for anything else.
  int Length(int64_t* length) override {
    const off_t size = lseek(fd_, 0, SEEK_END);
    if (size < 0) return FileErrorFromErrno(errno, SystemCall::kOther);
    *length = static_cast<int64_t>(size);
    return file_error::kNone;
  }

  int TryLock(int64_t offset, int64_t length, bool* taken) override {
    struct flock lock = Range(F_WRLCK, offset, length);
    int result;
    do {
      result = fcntl(fd_, kSetLock, &lock);
    } while (result != 0 && errno == EINTR);
    if (result == 0 || errno == EAGAIN || errno == EACCES) {
      *taken = result == 0;
      if (*taken && heldCount_ < kTracked) {
        held_[heldCount_++] = {offset, length};
      } else if (*taken) {
        untracked_ = true;
      }
      return file_error::kNone;
    }
    return FileErrorFromErrno(errno, SystemCall::kOther);
  }

  // When the range is the only one this file holds, the whole file is let go instead: the same
  // for every other holder, and the kernel does less (no room set aside for splitting a lock).
  int Unlock(int64_t offset, int64_t length) override {
    int found = 0;
    while (found < heldCount_ && held_[found] != std::make_pair(offset, length)) ++found;
    const bool onlyOne = kLocksOfTheOpenFile && heldCount_ == 1 && found == 0 && !untracked_;
    struct flock lock = onlyOne ? Range(F_UNLCK, 0, 0) : Range(F_UNLCK, offset, length);
    int result;
    do {
      result = fcntl(fd_, kSetLock, &lock);
    } while (result != 0 && errno == EINTR);
    if (result != 0) return FileErrorFromErrno(errno, SystemCall::kOther);
    if (found < heldCount_) held_[found] = held_[--heldCount_];
    return file_error::kNone;
  }

  int WorkAsOwner(OwnerStep* failed) override { return WorkAsOwnerOf(fd_, failed); }

  int Close() override { return CloseDescriptor(&fd_); }

 private:
  int fd_;
  // The ranges this file has locked and not let go, as they were asked for, while there are few
  // (a run holds one or two at a time); once there were more, none is let go of as the whole file.
  static constexpr int kTracked = 4;
  std::array<std::pair<int64_t, int64_t>, kTracked> held_{};
  int heldCount_ = 0;
  bool untracked_ = false;
};

class PosixFileSystem final : public FileSystem, public SystemFileOpener {
 public:
  std::unique_ptr<RecordFile> NewRecordFile() override {
    return std::make_unique<BufferedRecordFile>(*this);
  }
  char Separator() const override { return '/'; }
  bool MapDrives(const DriveMap& drives) override {
    drives_ = drives;
    return true;
  }

  int OpenTextFile(const ShortText& name, TextAccess access, const ShortText& permissionsOf,
                   std::unique_ptr<TextFile>* file) override {
    return OpenPosixTextFile(name, access, permissionsOf, drives_, file);
  }

  int OpenSystemFile(const ShortText& name, FileAccess access,
                     std::unique_ptr<SystemFile>* file) override {
    std::string path;
    if (const int error = ResolveDosName(name, drives_, &path)) return error;

    const bool writable = access == FileAccess::kReadWrite;
    // Never O_CREAT.
    int fd = -1;
    if (const int error = OpenRegularFile(
            path, (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY, 0, writable, &fd)) {
      return error;
    }
    *file = std::make_unique<PosixFile>(fd);
    return file_error::kNone;
  }

 private:
  DriveMap drives_;
};

}  // namespace

std::unique_ptr<FileSystem> NewSystemFileSystem() { return std::make_unique<PosixFileSystem>(); }
