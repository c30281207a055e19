// Which file an open file is, whatever name it was opened by: the device and the inode on POSIX,
// the volume's serial number and the file index on Windows. Two open files are the same file
// exactly when their identities are equal, so a hard link is found out as the file it names.
#pragma once

#include <cstdint>

struct FileIdentity {
  uint64_t volume = 0;
  uint64_t file = 0;
};

inline bool operator==(const FileIdentity& a, const FileIdentity& b) {
  return a.volume == b.volume && a.file == b.file;
}
inline bool operator!=(const FileIdentity& a, const FileIdentity& b) { return !(a == b); }
