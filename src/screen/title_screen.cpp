/*
 * Paints the title screen in layers: the picture first, since it overwrites the top 16 rows, then
 * the status lines inside its frame. Each status line begins with a code for its own position. The
 * scanning line comes last because the cursor must stay behind it.
 */
#include "screen/title_screen.h"

#include "screen/coded_writer.h"
#include "text/numbers.h"
#include "text/version.h"

namespace {

const ShortText kTitleCredit = "remade in C++ for TARNWICK system operators";

// The status line naming the data directory, in white. A path too long to fit before column 78
// with the rest of the line keeps its end, after "...".
void WriteDataElsewhere(Console& console, const ShortText& dataPath) {
  const std::string_view before = "user base in ";
  const std::string_view after = " (named in tarnwick.dat)";
  constexpr std::size_t kRoom = 78 - 7 + 1;  // from column 7, after "  \xFE "
  const std::size_t pathRoom = kRoom - before.size() - after.size();
  std::string path = dataPath.String();
  // The fixed words take 13 and 24 of the 72 columns, which leaves 35: a path of 40 bytes becomes
  // "..." and its last 32 bytes.
  if (path.size() > pathRoom) path = "..." + path.substr(path.size() - (pathRoom - 3));
  WriteCoded(console, "@X0311@003  \xFE @007");
  console.PutChars(before);
  console.SetForeground(15);
  WriteShown(console, path);
  console.SetForeground(7);
  console.PutChars(after);
}

}  // namespace

void DrawTitleScreen(Console& console) {
  // The cursor is never moved here: 80 cells fill a row and the console wraps to the next.
  for (int cell = 0; cell < kTitlePictureCells; ++cell) {
    const uint8_t character = TitlePicture[2 * cell];
    const uint8_t attribute = TitlePicture[2 * cell + 1];
    // Attribute 0x38 splits into foreground 8 and background 3.
    console.SetForeground(attribute % 16);
    console.SetBackground(attribute / 16);
    console.PutChar(character);
  }
}

void ShowTitleScreen(Console& console, int16_t daysThreshold, const ShortText& dataElsewhere) {
  console.ClearScreen();
  DrawTitleScreen(console);
  WriteCoded(console, ShortText("@X1514@014 \xFE  @007") + kTitleCredit + "  @014\xFE");
  WriteCoded(console, ShortText("@X0306@003  \xFE @007dormcut v") + kDormcutVersion + " fired up");
  WriteCodedLine(console, ShortText("@X0307@003  \xFE @007deleting @015") + IntText(daysThreshold) +
                              "@007 days inactive users");
  if (!dataElsewhere.Empty()) WriteDataElsewhere(console, dataElsewhere);
  HideCursor(console);
  // From column 3, the marker takes 4 columns and the text 26, so the cursor ends at column 33.
  WriteCoded(console, "@X0308@003  \xFE @007scanning for lazy users.. @007");
}
