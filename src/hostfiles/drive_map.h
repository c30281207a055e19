// Drive letters mapped to directories of the system, as an emulator mounts a drive (DOSBox's
// "mount c /srv/dos/c", dosemu's lredir): a DOS name that starts with a mapped drive, such as
// C:\BBS\DATA\users.dat, is looked for in that drive's directory, whatever the current one is.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "text/option_reader.h"

class DriveMap {
 public:
  enum class Added {
    kAdded,
    kNotAMapping,   // not LETTER:=DIR
    kNotALetter,    // the drive is no letter from A to Z
    kNoDirectory,   // nothing after ":="
    kMappedTwice,   // the letter (in either case) is mapped already
  };

  // Maps the drive of one word "C:=DIR" (the letter in either case) to DIR, a directory of the
  // system taken as it is written; the map is left as it was unless the answer is kAdded.
  Added Add(const std::string& mapping);
  // The directory that drive `letter` (either case) is mapped to; nullptr when it is not mapped.
  const std::string* Directory(char letter) const;
  bool Empty() const;

 private:
  std::array<std::string, 26> directories_;  // by letter from A; empty where not mapped
};

// What is wrong with a word that DriveMap::Add refused, to follow "--drive " in a message:
// "takes LETTER:=DIR".
const char* DriveMappingProblem(DriveMap::Added added);

// The option "--drive C:=DIR", repeatable, for a program's table: each mapping is added to
// `*drives`; one that cannot be is handed to `refused` with what is wrong ("--drive takes
// LETTER:=DIR"), whose answer goes on or ends the reading.
using DriveRefusal = std::function<bool(const std::string& mapping, const std::string& why)>;
Option DriveOption(DriveMap* drives, DriveRefusal refused);

// Why --drive is refused where drive letters are the system's own.
extern const char kDrivesAreTheSystems[];
