// Text files on a POSIX system: opened by DOS name as the record files are, made when asked with
// the permission bits of another file at most, appended to through O_APPEND.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "hostfiles/posix_errors.h"
#include "hostfiles/posix_files.h"
#include "hostfiles/record_file.h"

namespace {

class PosixTextFile final : public TextFile {
 public:
  explicit PosixTextFile(int fd) : fd_(fd) {}
  ~PosixTextFile() override {
    if (fd_ >= 0) close(fd_);
  }
  PosixTextFile(const PosixTextFile&) = delete;
  PosixTextFile& operator=(const PosixTextFile&) = delete;

  int Length(int64_t* length) override {
    struct stat info;
    if (fstat(fd_, &info) != 0) return FileErrorFromErrno(errno, SystemCall::kOther);
    *length = static_cast<int64_t>(info.st_size);
    return file_error::kNone;
  }

  int ReadAt(int64_t offset, uint8_t* bytes, std::size_t count, std::size_t* got) override {
    ssize_t n;
    do {
      n = pread(fd_, bytes, count, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    if (n < 0) return FileErrorFromErrno(errno, SystemCall::kRead);
    *got = static_cast<std::size_t>(n);
    return file_error::kNone;
  }

  int Append(std::string_view bytes) override {
    ssize_t n;
    do {
      n = write(fd_, bytes.data(), bytes.size());
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(bytes.size())) return file_error::kNone;
    const int error = n < 0 ? FileErrorFromErrno(errno, SystemCall::kWrite) : file_error::kDiskWrite;
    // Part of the line went out (a full disk) at the end of the file: the file is cut back to the
    // lines it held. Only one program appends at a time (the run lock), so the part is the last
    // thing in the file.
    int64_t length = 0;
    if (n > 0 && (Length(&length) != 0 || ftruncate(fd_, static_cast<off_t>(length - n)) != 0)) {
      return FileErrorFromErrno(errno, SystemCall::kWrite);
    }
    return error;
  }

  int Close() override { return CloseDescriptor(&fd_); }

 private:
  int fd_;
};

}  // namespace

int OpenPosixTextFile(const ShortText& name, TextAccess access, const ShortText& permissionsOf,
                      const DriveMap& drives, std::unique_ptr<TextFile>* file) {
  const bool create = access == TextAccess::kCreateOrAppend;
  std::string path;
  if (const int error = ResolveDosName(name, drives, &path, create)) return error;
  int flags = O_CLOEXEC | O_NOCTTY;
  unsigned mode = 0;
  if (access == TextAccess::kRead) {
    flags |= O_RDONLY;
  } else {
    flags |= O_RDWR | O_APPEND;
  }
  if (create) {
    // A new file may be read and written by those who may read and write the model, no others.
    std::string modelPath;
    if (const int error = ResolveDosName(permissionsOf, drives, &modelPath)) return error;
    struct stat model;
    if (stat(modelPath.c_str(), &model) != 0) return FileErrorFromErrno(errno, SystemCall::kOther);
    mode = static_cast<unsigned>(model.st_mode) & 0666u;
    flags |= O_CREAT;
  }
  int fd = -1;
  if (const int error = OpenRegularFile(path, flags, mode, access != TextAccess::kRead, &fd)) {
    return error;
  }
  *file = std::make_unique<PosixTextFile>(fd);
  return file_error::kNone;
}
