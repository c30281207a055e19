// Who owns a file on POSIX: the owner of an open file, and the first user other than root on the
// way to a name, who could change where the rest of the way leads.
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <string>

#include "hostfiles/posix_files.h"
#include "hostfiles/record_file.h"

namespace {

FileOwner OwnerIn(const struct stat& info) {
  return FileOwner{true, static_cast<uint32_t>(info.st_uid), static_cast<uint32_t>(info.st_gid)};
}

constexpr int kMostLinks = 40;  // as the system follows them

// Puts the components of `path` at the front of `parts` and sets `*at` to "/", where the walk
// then starts. A relative path is first made absolute: against `*at` (the directory of the link
// it came from) or, when `*at` is empty, against the current directory.
int SplitInFront(const std::string& path, std::string* at, std::deque<std::string>* parts) {
  std::string whole = path;
  if (path.empty() || path[0] != '/') {
    if (!at->empty()) {
      whole = *at + "/" + path;
    } else {
      char here[PATH_MAX];
      if (getcwd(here, sizeof here) == nullptr) return FileErrorFromErrno(errno, SystemCall::kOther);
      whole = std::string(here) + "/" + path;
    }
  }
  *at = "/";
  std::deque<std::string> found;
  std::size_t from = 0;
  while (from <= whole.size()) {
    const std::size_t slash = std::min(whole.find('/', from), whole.size());
    if (slash > from) found.push_back(whole.substr(from, slash - from));
    from = slash + 1;
  }
  parts->insert(parts->begin(), found.begin(), found.end());
  return file_error::kNone;
}

std::string Parent(const std::string& at) {
  const std::size_t slash = at.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : at.substr(0, slash);
}

}  // namespace

int OwnerOnTheWay(const std::string& path, FileOwner* owner) {
  std::string at;
  std::deque<std::string> parts;
  if (const int error = SplitInFront(path, &at, &parts)) return error;
  struct stat info;
  if (lstat(at.c_str(), &info) != 0) return FileErrorFromErrno(errno, SystemCall::kOther);
  for (int links = 0; info.st_uid == 0 && !parts.empty();) {
    const std::string part = parts.front();
    parts.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      at = Parent(at);
      continue;
    }
    const std::string next = at == "/" ? "/" + part : at + "/" + part;
    if (lstat(next.c_str(), &info) != 0) return FileErrorFromErrno(errno, SystemCall::kOther);
    if (info.st_uid != 0 || !S_ISLNK(info.st_mode)) {
      at = next;
      continue;
    }
    char target[PATH_MAX];
    const ssize_t length = readlink(next.c_str(), target, sizeof target);
    if (length < 0) return FileErrorFromErrno(errno, SystemCall::kOther);
    if (++links > kMostLinks || static_cast<std::size_t>(length) >= sizeof target) {
      return file_error::kPathNotFound;
    }
    if (const int error = SplitInFront(std::string(target, static_cast<std::size_t>(length)),
                                       &at, &parts)) {
      return error;
    }
  }
  *owner = OwnerIn(info);
  return file_error::kNone;
}

int OwnerOfOpenFile(int fd, FileOwner* owner) {
  struct stat info;
  if (fstat(fd, &info) != 0) return FileErrorFromErrno(errno, SystemCall::kOther);
  *owner = OwnerIn(info);
  return file_error::kNone;
}
