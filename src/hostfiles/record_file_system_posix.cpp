// The files of a POSIX system behind the file seam: DOS names resolved against the real
// directories, record files opened for the buffered record file, and text files made when asked
// with the permission bits of another file. No text file, and no record file unless asked, is
// opened through a symbolic link at the last part of its name (O_NOFOLLOW).
#include "hostfiles/record_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "hostfiles/dos_path.h"
#include "hostfiles/posix_files.h"

namespace {

// Syncs the directory that holds `path`, so that a name made in it survives a power cut. A
// directory that this system or user cannot sync is not an error: nothing more can be done.
int SyncDirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string directory =
      slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return errno == EACCES || errno == EPERM ? file_error::kNone
                                             : FileErrorFromErrno(errno, SystemCall::kOther);
  }
  int result;
  do {
    result = fsync(fd);
  } while (result != 0 && errno == EINTR);
  const int error = result == 0 || errno == EINVAL || errno == ENOTSUP || errno == EOPNOTSUPP
                        ? file_error::kNone
                        : FileErrorFromErrno(errno, SystemCall::kWrite);
  close(fd);
  return error;
}

// Creates the text file `path`, which must not exist yet (O_EXCL, so not even a link there is
// followed). It gets the permission bits of the model at `modelPath` minus execute, set after the
// create so that the umask cannot remove any, and its directory is synced. If either step fails
// the file is removed. A model that nobody may write is refused rather than copied into a
// read-only file.
int MakeTextFile(const std::string& path, int flags, const std::string& modelPath,
                 std::unique_ptr<PosixFile>* file) {
  struct stat model;
  if (stat(modelPath.c_str(), &model) != 0) return FileErrorFromErrno(errno, SystemCall::kOther);
  const unsigned mode = static_cast<unsigned>(model.st_mode) & 0666u;
  if ((mode & 0222u) == 0) return file_error::kAccessDenied;
  if (const int error = OpenPosixFile(path, flags | O_CREAT | O_EXCL, mode, true, file)) {
    return error;
  }
  int error = (*file)->SetPermissions(mode);
  // The new name is synced before any line is written to the file: a power cut must not keep
  // the records a run wrote and lose the log that describes them.
  if (error == file_error::kNone) error = SyncDirectoryOf(path);
  if (error != file_error::kNone) {
    file->reset();
    unlink(path.c_str());
    return error;
  }
  return file_error::kNone;
}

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
    const bool create = access == TextAccess::kCreateOrAppend || access == TextAccess::kCreateNew;
    std::string path;
    if (const int error = ResolveDosName(name, drives_, &path, create)) return error;
    const bool writable = access != TextAccess::kRead;
    const int flags =
        O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | (writable ? O_RDWR | O_APPEND : O_RDONLY);
    std::unique_ptr<PosixFile> opened;
    int error = access == TextAccess::kCreateNew ? file_error::kFileNotFound
                                                 : OpenPosixFile(path, flags, 0, writable, &opened);
    if (error == file_error::kFileNotFound && create) {
      std::string modelPath;
      if ((error = ResolveDosName(permissionsOf, drives_, &modelPath)) != 0) return error;
      error = MakeTextFile(path, flags, modelPath, &opened);
      // Made by another program in the meantime: opened as it is now, if it may be.
      if (error == file_error::kFileExists && access == TextAccess::kCreateOrAppend) {
        error = OpenPosixFile(path, flags, 0, writable, &opened);
      }
    }
    if (error != file_error::kNone) return error;
    if (opened->Links() > 1) return file_error::kMoreThanOneLink;
    *file = std::move(opened);
    return file_error::kNone;
  }

  int RenameTextFile(const ShortText& from, const ShortText& to) override {
    std::string fromPath;
    std::string toPath;
    if (const int error = ResolveDosName(from, drives_, &fromPath)) return error;
    if (const int error = ResolveDosName(to, drives_, &toPath, true)) return error;
    if (rename(fromPath.c_str(), toPath.c_str()) != 0) {
      return FileErrorFromErrno(errno, SystemCall::kOther);
    }
    return SyncDirectoryOf(toPath);
  }

  int RemoveTextFile(const ShortText& name) override {
    std::string path;
    if (const int error = ResolveDosName(name, drives_, &path)) return error;
    return unlink(path.c_str()) == 0 ? file_error::kNone
                                     : FileErrorFromErrno(errno, SystemCall::kOther);
  }

  int IdentityOf(const ShortText& name, FileIdentity* identity) override {
    std::string path;
    if (const int error = ResolveDosName(name, drives_, &path)) return error;
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) return FileErrorFromErrno(errno, SystemCall::kOther);
    *identity =
        FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
    return file_error::kNone;
  }

  int OwnerOf(const ShortText& name, FileOwner* owner) override {
    std::string path;
    if (const int error = ResolveDosName(name, drives_, &path)) return error;
    return OwnerOnTheWay(path, owner);
  }

  int SystemPath(const ShortText& name, std::string* path) override {
    std::string found;
    if (const int error = ResolveDosName(name, drives_, &found)) return error;
    char resolved[PATH_MAX];
    if (realpath(found.c_str(), resolved) == nullptr) {
      return FileErrorFromErrno(errno, SystemCall::kOther);
    }
    *path = resolved;
    return file_error::kNone;
  }

  int OpenSystemFile(const ShortText& name, FileAccess access, LastLink lastLink,
                     std::unique_ptr<SystemFile>* file) override {
    std::string path;
    if (const int error = ResolveDosName(name, drives_, &path)) return error;

    const bool writable = access == FileAccess::kReadWrite;
    // Never O_CREAT.
    const int flags = (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY |
                      (lastLink == LastLink::kRefused ? O_NOFOLLOW : 0);
    std::unique_ptr<PosixFile> opened;
    if (const int error = OpenPosixFile(path, flags, 0, writable, &opened)) return error;
    if (lastLink == LastLink::kRefused && opened->Links() > 1) return file_error::kMoreThanOneLink;
    *file = std::move(opened);
    return file_error::kNone;
  }

 private:
  DriveMap drives_;
};

}  // namespace

std::unique_ptr<FileSystem> NewSystemFileSystem() { return std::make_unique<PosixFileSystem>(); }
