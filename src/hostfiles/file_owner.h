// Who owns a file or a directory, as the file seam tells it (FileSystem::OwnerOf,
// RecordFile::Owner): run as root, a program works as the host's owner (process/process_user.h),
// and the user base chooses which owner that is (userbase/open_host.h).
#pragma once

#include <cstdint>
#include <string>

// The user and group that own a file or a directory, where the system keeps owners: not
// `known` where it keeps none (Windows).
struct FileOwner {
  bool known = false;
  uint32_t user = 0;
  uint32_t group = 0;

  bool IsRoot() const { return known && user == 0; }
};

// "user 1001"
std::string OwnerText(const FileOwner& owner);
