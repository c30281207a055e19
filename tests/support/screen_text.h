// The console model read back as text, for tests that check what the screen shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screen/console.h"
#include "text/version.h"

// The words of the banner and of the title screen's first status line.
inline const std::string kBannerWords = "dormcut v" + std::string(kDormcutVersion) + " fired up";

// The characters of a row (counted from 1), trailing blanks cut.
std::string RowText(const Console& console, int row);
// `count` characters from (column, row) on, as they stand (within the row).
std::string CellsText(const Console& console, int column, int row, int count);
// The attributes of `count` cells from (column, row) on (within the row).
std::vector<uint8_t> CellAttributes(const Console& console, int column, int row, int count);
// Every row as RowText, one a line, for failure messages.
std::string ScreenText(const Console& console);
