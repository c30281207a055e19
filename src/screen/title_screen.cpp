#include "screen/title_screen.h"

#include "screen/coded_writer.h"
#include "text/numbers.h"
#include "text/version.h"

namespace {
const ShortText kTitleCredit = "remade in C++ for TARNWICK system operators";
}  // namespace

void DrawTitleScreen(Console& console) {
  for (int cell = 0; cell < kTitlePictureCells; ++cell) {
    const uint8_t character = TitlePicture[2 * cell];
    const uint8_t attribute = TitlePicture[2 * cell + 1];
    console.SetForeground(attribute % 16);
    console.SetBackground(attribute / 16);
    console.PutChar(character);
  }
}

void ShowTitleScreen(Console& console, int16_t daysThreshold) {
  console.ClearScreen();
  DrawTitleScreen(console);
  WriteCoded(console, ShortText("@X1514@014 \xFE  @007") + kTitleCredit + "  @014\xFE");
  WriteCoded(console, ShortText("@X0306@003  \xFE @007dormcut v") + kDormcutVersion + " fired up");
  WriteCodedLine(console, ShortText("@X0307@003  \xFE @007deleting @015") + IntText(daysThreshold) +
                              "@007 days inactive users");
  HideCursor(console);
  WriteCoded(console, "@X0308@003  \xFE @007scanning for lazy users.. @007");
}
