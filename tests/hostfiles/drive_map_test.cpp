/*
 * Feeds lists of mapping words such as "C:=/c" to a fresh DriveMap and checks the answer to the
 * last word, then the whole state of the map. That state is read back through Directory for A to E
 * and flattened to one string, so a refused word that changed the map would show.
 */
#include "hostfiles/drive_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Added = DriveMap::Added;

TEST(DriveMap, MapsEachLetterOnceToTheDirectoryAsWritten) {
  const struct {
    std::vector<std::string> mappings;
    Added last;             // the answer to the last mapping
    std::string mapped;     // the directory of each letter A to E, "-" where none
  } cases[] = {
      {{}, Added::kAdded, "- - - - -"},
      {{"C:=/srv/dos/c"}, Added::kAdded, "- - /srv/dos/c - -"},
      {{"c:=dos\\C Drive/"}, Added::kAdded, "- - dos\\C Drive/ - -"},
      {{"C:=/c", "d:=/d"}, Added::kAdded, "- - /c /d -"},
      {{"a:=C:=x"}, Added::kAdded, "C:=x - - - -"},
      // Refused words leave the map as it was.
      {{"C"}, Added::kNotAMapping, "- - - - -"},
      {{"C:"}, Added::kNotAMapping, "- - - - -"},
      {{"C=/c"}, Added::kNotAMapping, "- - - - -"},
      {{"CD:=/c"}, Added::kNotAMapping, "- - - - -"},
      {{""}, Added::kNotAMapping, "- - - - -"},
      {{"1:=x"}, Added::kNotALetter, "- - - - -"},
      {{"\xC7:=x"}, Added::kNotALetter, "- - - - -"},
      {{"C:="}, Added::kNoDirectory, "- - - - -"},
      {{"C:=/c", "c:=/other"}, Added::kMappedTwice, "- - /c - -"},
      {{"C:=/c", "C:=/c"}, Added::kMappedTwice, "- - /c - -"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.mappings));
    DriveMap drives;
    Added last = Added::kAdded;
    // Earlier answers are overwritten; an empty list leaves kAdded.
    for (const std::string& mapping : c.mappings) last = drives.Add(mapping);
    EXPECT_EQ(last, c.last);
    std::string mapped;
    for (char letter = 'A'; letter <= 'E'; ++letter) {
      // The pointers are compared, not the texts: both cases of a letter must lead to the same
      // stored string, or both to null.
      const std::string* upper = drives.Directory(letter);
      const std::string* lower = drives.Directory(static_cast<char>(letter - 'A' + 'a'));
      EXPECT_EQ(upper, lower);
      mapped += (mapped.empty() ? "" : " ") + (upper ? *upper : "-");
    }
    EXPECT_EQ(mapped, c.mapped);
    // Holds only while the table keeps to A to E: a directory on F would leave five dashes though
    // the map is not empty.
    EXPECT_EQ(drives.Empty(), c.mapped == "- - - - -");
    EXPECT_EQ(drives.Directory(':'), nullptr);
  }
}

}  // namespace
