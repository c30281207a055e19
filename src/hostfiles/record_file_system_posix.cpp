// The files of a POSIX system behind the file seam: DOS names resolved against the real
// directories, record files opened for the buffered record file, and text files made when asked
// with the permission bits of another file at most.
#include "hostfiles/record_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "hostfiles/dos_path.h"
#include "hostfiles/posix_files.h"

namespace {

class PosixFileSystem final : public FileSystem, public SystemFileOpener {
 public:
  std::unique_ptr<RecordFile> NewRecordFile() override {
    return std::make_unique<BufferedRecordFile>(*this);
  }
  char Separator() const override { return '/'; }

  int OpenTextFile(const ShortText& name, TextAccess access, const ShortText& permissionsOf,
                   std::unique_ptr<TextFile>* file) override {
    const bool create = access == TextAccess::kCreateOrAppend;
    std::string path;
    if (const int error = ResolveDosName(name, &path, create)) return error;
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
      if (const int error = ResolveDosName(permissionsOf, &modelPath)) return error;
      struct stat model;
      if (stat(modelPath.c_str(), &model) != 0) {
        return FileErrorFromErrno(errno, SystemCall::kOther);
      }
      mode = static_cast<unsigned>(model.st_mode) & 0666u;
      flags |= O_CREAT;
    }
    std::unique_ptr<PosixFile> opened;
    if (const int error = OpenPosixFile(path, flags, mode, access != TextAccess::kRead, &opened)) {
      return error;
    }
    *file = std::move(opened);
    return file_error::kNone;
  }

  int OpenSystemFile(const ShortText& name, FileAccess access,
                     std::unique_ptr<SystemFile>* file) override {
    std::string path;
    if (const int error = ResolveDosName(name, &path)) return error;

    const bool writable = access == FileAccess::kReadWrite;
    // Never O_CREAT.
    std::unique_ptr<PosixFile> opened;
    if (const int error = OpenPosixFile(
            path, (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY, 0, writable, &opened)) {
      return error;
    }
    *file = std::move(opened);
    return file_error::kNone;
  }
};

}  // namespace

std::unique_ptr<FileSystem> NewSystemFileSystem() { return std::make_unique<PosixFileSystem>(); }
