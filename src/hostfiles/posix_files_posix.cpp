#include "hostfiles/posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "hostfiles/record_file.h"

static_assert(sizeof(off_t) >= 8, "record files need 64-bit file offsets");

int FileErrorFromErrno(int error, SystemCall call) {
  switch (error) {
    case ENOENT:
      return file_error::kFileNotFound;
    case ENOTDIR:
    case ELOOP:
      return file_error::kPathNotFound;
    case ENAMETOOLONG:
      return file_error::kNameTooLong;
    case EMFILE:
    case ENFILE:
      return file_error::kTooManyOpenFiles;
    case EEXIST:
      return file_error::kFileExists;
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

// Open file description locks (Linux) belong to one open file, not to the process, so closing
// another descriptor of the same file does not end them; they still conflict with a board's
// classic fcntl locks. Where they are missing, the classic locks are used: they conflict the same
// way, but any close of the file ends all of the process's locks on it (the run lock would end
// with the scan's close of users.dat). Either way a lock is released by exactly its own bytes,
// never the whole file, which with classic locks would also release the run lock.
#ifdef F_OFD_SETLK
constexpr int kSetLock = F_OFD_SETLK;
#else
constexpr int kSetLock = F_SETLK;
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

}  // namespace

PosixFile::~PosixFile() {
  if (fd_ >= 0) close(fd_);
}

int PosixFile::ReadAt(int64_t offset, uint8_t* bytes, std::size_t count, std::size_t* got) {
  ssize_t n;
  do {
    n = pread(fd_, bytes, count, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  if (n < 0) return FileErrorFromErrno(errno, SystemCall::kRead);
  *got = static_cast<std::size_t>(n);
  return file_error::kNone;
}

int PosixFile::WriteAt(int64_t offset, const uint8_t* bytes, std::size_t count,
                       std::size_t* put) {
  ssize_t n;
  do {
    n = pwrite(fd_, bytes, count, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  if (n < 0) return FileErrorFromErrno(errno, SystemCall::kWrite);
  *put = static_cast<std::size_t>(n);
  return file_error::kNone;
}

// The cheapest way to ask: the descriptor's own offset is not used for anything else.
int PosixFile::Length(int64_t* length) {
  const off_t size = lseek(fd_, 0, SEEK_END);
  if (size < 0) return FileErrorFromErrno(errno, SystemCall::kOther);
  *length = static_cast<int64_t>(size);
  return file_error::kNone;
}

int PosixFile::TryLock(int64_t offset, int64_t length, bool* taken) {
  struct flock lock = Range(F_WRLCK, offset, length);
  int result;
  do {
    result = fcntl(fd_, kSetLock, &lock);
  } while (result != 0 && errno == EINTR);
  if (result == 0 || errno == EAGAIN || errno == EACCES) {
    *taken = result == 0;
    return file_error::kNone;
  }
  return FileErrorFromErrno(errno, SystemCall::kOther);
}

int PosixFile::Unlock(int64_t offset, int64_t length) {
  struct flock lock = Range(F_UNLCK, offset, length);
  int result;
  do {
    result = fcntl(fd_, kSetLock, &lock);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? file_error::kNone : FileErrorFromErrno(errno, SystemCall::kOther);
}

int PosixFile::Append(std::string_view bytes) {
  ssize_t n;
  do {
    n = write(fd_, bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(bytes.size())) return file_error::kNone;
  const int error = n < 0 ? FileErrorFromErrno(errno, SystemCall::kWrite) : file_error::kDiskWrite;
  // Only part of the line was written (a full disk): cut the file back to the whole lines it
  // held. Only one program appends at a time (the run lock), so the partial line is at the end.
  int64_t length = 0;
  if (n > 0 && (Length(&length) != 0 || ftruncate(fd_, static_cast<off_t>(length - n)) != 0)) {
    return FileErrorFromErrno(errno, SystemCall::kWrite);
  }
  return error;
}

int PosixFile::Truncate(int64_t length) {
  int64_t now = 0;
  if (const int error = Length(&now)) return error;
  if (length >= now) return file_error::kNone;
  int result;
  do {
    result = ftruncate(fd_, static_cast<off_t>(length));
  } while (result != 0 && errno == EINTR);
  return result == 0 ? file_error::kNone : FileErrorFromErrno(errno, SystemCall::kWrite);
}

int PosixFile::Sync() {
  int result;
  do {
    result = fdatasync(fd_);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? file_error::kNone : FileErrorFromErrno(errno, SystemCall::kWrite);
}

int PosixFile::SetPermissions(unsigned mode) {
  int result;
  do {
    result = fchmod(fd_, static_cast<mode_t>(mode));
  } while (result != 0 && errno == EINTR);
  return result == 0 ? file_error::kNone : FileErrorFromErrno(errno, SystemCall::kOther);
}

int PosixFile::Owner(FileOwner* owner) { return OwnerOfOpenFile(fd_, owner); }

int PosixFile::Close() {
  const int result = close(fd_);
  const int error = errno;
  fd_ = -1;
  return result == 0 || error == EINTR ? file_error::kNone
                                       : FileErrorFromErrno(error, SystemCall::kWrite);
}

int OpenPosixFile(const std::string& path, int flags, unsigned mode, bool writable,
                  std::unique_ptr<PosixFile>* file) {
  int opened;
  do {
    opened = open(path.c_str(), flags | O_NONBLOCK, static_cast<mode_t>(mode));
  } while (opened < 0 && errno == EINTR);
  if (opened < 0) {
    const int error = errno;
    // ELOOP also means a loop of links on the way. If the directory part resolves there is no
    // such loop, so O_NOFOLLOW refused a link at the last part. The directory is checked rather
    // than the name: a link swapped away since (by a board's user) was still there at the open.
    const std::size_t slash = path.find_last_of('/');
    const std::string way = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    struct stat directory;
    if (error == ELOOP && (flags & O_NOFOLLOW) != 0 && stat(way.c_str(), &directory) == 0) {
      return file_error::kSymbolicLink;
    }
    return FileErrorFromErrno(error, SystemCall::kOther);
  }

  int error = file_error::kNone;
  struct stat info;
  if (fstat(opened, &info) != 0) {
    error = FileErrorFromErrno(errno, SystemCall::kOther);
  } else if (!S_ISREG(info.st_mode)) {
    error = file_error::kAccessDenied;
  } else if (writable && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    error = file_error::kAccessDenied;
  } else if (fcntl(opened, F_SETFL, fcntl(opened, F_GETFL) & ~O_NONBLOCK) != 0) {
    error = FileErrorFromErrno(errno, SystemCall::kOther);
  }
  if (error != file_error::kNone) {
    close(opened);
    return error;
  }
  const FileIdentity identity{static_cast<uint64_t>(info.st_dev),
                              static_cast<uint64_t>(info.st_ino)};
  *file = std::make_unique<PosixFile>(opened, identity, static_cast<uint64_t>(info.st_nlink));
  return file_error::kNone;
}
