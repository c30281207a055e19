/*
 * Holds one directory for each drive letter and fills the map from command-line words. A word goes
 * through Add, and an answer other than kAdded becomes message text through DriveMappingProblem.
 * An empty string marks a letter as unmapped, which is why Add must not store one.
 */
#include "hostfiles/drive_map.h"

namespace {

// The place of a drive letter in the map, or -1 for anything but an ASCII letter.
int LetterIndex(char letter) {
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  return -1;
}

}  // namespace

DriveMap::Added DriveMap::Add(const std::string& mapping) {
  if (mapping.size() < 3 || mapping[1] != ':' || mapping[2] != '=') return Added::kNotAMapping;
  const int index = LetterIndex(mapping[0]);
  if (index < 0) return Added::kNotALetter;
  // "C:=" is exactly three characters long; storing its empty rest would report success yet leave
  // the drive unmapped.
  if (mapping.size() == 3) return Added::kNoDirectory;
  std::string& directory = directories_[static_cast<std::size_t>(index)];
  // Tested before the assignment, so the first mapping stands: after "C:=/a", "c:=/b" is refused
  // and C keeps "/a".
  if (!directory.empty()) return Added::kMappedTwice;
  directory = mapping.substr(3);
  return Added::kAdded;
}

const std::string* DriveMap::Directory(char letter) const {
  const int index = LetterIndex(letter);
  if (index < 0) return nullptr;
  const std::string& directory = directories_[static_cast<std::size_t>(index)];
  // The pointer leads into the map itself, so it must not outlive the map.
  return directory.empty() ? nullptr : &directory;
}

bool DriveMap::Empty() const {
  for (const std::string& directory : directories_) {
    if (!directory.empty()) return false;
  }
  return true;
}

const char* DriveMappingProblem(DriveMap::Added added) {
  switch (added) {
    case DriveMap::Added::kNotAMapping: return "takes LETTER:=DIR";
    case DriveMap::Added::kNotALetter: return "takes a drive letter from A to Z";
    case DriveMap::Added::kNoDirectory: return "takes a directory after ':='";
    case DriveMap::Added::kMappedTwice: return "maps each drive letter once";
    case DriveMap::Added::kAdded: break;
  }
  // Reached for kAdded. Without a default case, a compiler can warn when a new answer has no text.
  return "";
}

Option DriveOption(DriveMap* drives, DriveRefusal refused) {
  // The handler keeps the bare pointer, so the map must live as long as the option is in use.
  return {{"--drive"}, OptionValue::kAny, "a mapping LETTER:=DIR",
          [drives, refused](const std::string&, const std::string& mapping) {
            const DriveMap::Added added = drives->Add(mapping);
            return added == DriveMap::Added::kAdded ||
                   refused(mapping, std::string("--drive ") + DriveMappingProblem(added));
          },
          {"C:=DIR", "map drive C: to DIR, as DOSBox mounts it (not on Windows)"}};
}

const char kDrivesAreTheSystems[] =
    "--drive cannot be used on Windows, whose drive letters are the system's own";
