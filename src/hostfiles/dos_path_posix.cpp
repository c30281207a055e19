// DOS names resolved against the directories of a POSIX system.
#include "hostfiles/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "hostfiles/dos_name.h"
#include "hostfiles/posix_files.h"
#include "hostfiles/record_file.h"

namespace {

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
    return errno == ENOENT ? file_error::kPathNotFound : FileErrorFromErrno(errno, SystemCall::kOther);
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

}  // namespace

int ResolveDosName(const ShortText& name, const DriveMap& drives, std::string* path,
                   bool missingFileAllowed) {
  const std::string_view text = name.View();
  if (name.WasCut()) return file_error::kNameTooLong;
  if (text.empty() || text.find('\0') != std::string_view::npos) return file_error::kFileNotFound;
  const DosName split = SplitDosName(text);
  if (split.components.empty()) return file_error::kFileNotFound;

  std::string resolved = split.absolute ? "/" : ".";
  std::size_t i = 0;
  // A mapped drive is its directory, as it is written; only the rest is matched below.
  const std::string* drive = split.drive ? drives.Directory(split.components[0][0]) : nullptr;
  if (drive != nullptr) {
    resolved = *drive;
    i = 1;
  }
  for (; i < split.components.size(); ++i) {
    const std::string& component = split.components[i];
    const bool isFile = i + 1 == split.components.size();
    std::string next = Joined(resolved, component);
    struct stat info;
    if (component != "." && component != ".." && lstat(next.c_str(), &info) != 0) {
      if (errno != ENOENT) return FileErrorFromErrno(errno, SystemCall::kOther);
      std::string found;
      const int error = FindIgnoringCase(resolved, component, &found);
      if (error == file_error::kFileNotFound && !isFile) return file_error::kPathNotFound;
      if (error == file_error::kFileNotFound && missingFileAllowed) found = component;
      else if (error != file_error::kNone) return error;
      next = Joined(resolved, found);
    }
    resolved = std::move(next);
  }
  *path = std::move(resolved);
  return file_error::kNone;
}
