// The full-screen display of a purge: the framed title picture over the top 16 rows and the status
// lines inside it.
#pragma once

#include <array>
#include <cstdint>

#include "screen/console.h"

constexpr int kTitlePictureRows = 16;
constexpr int kTitlePictureCells = kTitlePictureRows * kScreenColumns;

// 1,280 cells in row order, each a code-page-437 character byte followed by its attribute byte
// (background x 16 + foreground).
extern const std::array<uint8_t, 2 * kTitlePictureCells> TitlePicture;

// Draws the picture from the cursor on; it must stand at (1, 1).
void DrawTitleScreen(Console& console);
// Clears the screen, draws the picture and writes the status lines; the cursor is left hidden at
// column 33 of row 8, where the scan shows its progress. A `dataElsewhere` that is not empty is
// the data directory as tarnwick.dat names it, which lies outside the host directory: a status
// line on row 11 names it, cut at its start to fit inside the frame.
void ShowTitleScreen(Console& console, int16_t daysThreshold,
                     const ShortText& dataElsewhere = ShortText());
