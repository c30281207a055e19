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

  // Adds the mapping given as "C:=DIR" (the letter in either case), with DIR used exactly as
  // written. The map changes only when the answer is kAdded.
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

// The repeatable option "--drive C:=DIR" for a program's option table. Each mapping is added to
// `*drives`; a refused one is passed to `refused` with the reason ("--drive takes LETTER:=DIR"),
// and its answer decides whether the reading goes on.
using DriveRefusal = std::function<bool(const std::string& mapping, const std::string& why)>;
Option DriveOption(DriveMap* drives, DriveRefusal refused);

// Why --drive is refused where drive letters are the system's own.
extern const char kDrivesAreTheSystems[];
