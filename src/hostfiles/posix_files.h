// The files of a POSIX system behind the file seam: one open file for the record files and the
// text files alike, its checked opening, and the system's error numbers turned into the DOS
// family's, so that a number keeps its meaning in a message or an exit status (no errno passes
// through as it is). Included only by the POSIX files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "hostfiles/buffered_record_file.h"
#include "hostfiles/file_owner.h"
#include "hostfiles/text_file.h"

// What the failed call was doing; an input/output error means a read or a write fault by it.
enum class SystemCall { kRead, kWrite, kOther };

int FileErrorFromErrno(int error, SystemCall call);

// An open descriptor of a regular file. Records go through pread and pwrite, which leave the
// descriptor's offset alone; a text file is opened with O_APPEND, and its lines go to the end of
// the file with each write.
class PosixFile final : public SystemFile, public TextFile {
 public:
  // `identity` and `links` as fstat gave them for the descriptor when it was opened.
  PosixFile(int fd, FileIdentity identity, uint64_t links)
      : fd_(fd), identity_(identity), links_(links) {}
  ~PosixFile() override;
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  int ReadAt(int64_t offset, uint8_t* bytes, std::size_t count, std::size_t* got) override;
  int WriteAt(int64_t offset, const uint8_t* bytes, std::size_t count, std::size_t* put) override;
  int Length(int64_t* length) override;
  int TryLock(int64_t offset, int64_t length, bool* taken) override;
  int Unlock(int64_t offset, int64_t length) override;
  // fcntl's F_UNLCK ends every lock of the open file within the bytes it names.
  bool UnlocksStretches() const override { return true; }
  int Append(std::string_view bytes) override;
  int Truncate(int64_t length) override;
  // fdatasync: the data and the length, not the times.
  int Sync() override;
  // The text file's lock: all its bytes, from 0 to wherever it grows (a length of 0).
  int TryLock(bool* taken) override { return TryLock(0, 0, taken); }
  // After EINTR the descriptor is gone all the same; any other failure is a delayed write that
  // failed (NFS).
  int Close() override;
  FileIdentity Identity() const override { return identity_; }
  int Owner(FileOwner* owner) override;

  // The number of names the file had when it was opened.
  uint64_t Links() const { return links_; }
  // Sets the permission bits to exactly `mode` (fchmod), whatever the umask.
  int SetPermissions(unsigned mode);

 private:
  int fd_;
  FileIdentity identity_;
  uint64_t links_;
};

// Opens `path` with `flags` (open(2)'s, without O_NONBLOCK, which is added while opening so that
// a FIFO cannot hang the open) and `mode` for a file that O_CREAT makes. Anything but a regular
// file is refused (5), and so is a file without any write bit when `writable`: the read-only
// attribute, refused even where root could write. With O_NOFOLLOW, a symbolic link at the last
// part of `path` is refused as such (170).
int OpenPosixFile(const std::string& path, int flags, unsigned mode, bool writable,
                  std::unique_ptr<PosixFile>* file);

// FileSystem::OwnerOf for a system path: the first user other than root who owns a directory
// or a symbolic link on the way to `path`, from the root directory down, every link followed as
// the system follows it, or else the owner of what `path` leads to.
int OwnerOnTheWay(const std::string& path, FileOwner* owner);
int OwnerOfOpenFile(int fd, FileOwner* owner);
