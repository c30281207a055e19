#include "screen/title_screen.h"

#include <gtest/gtest.h>

#include "support/screen_text.h"

#include <cstdio>
#include <string>

namespace {

constexpr uint8_t kBullet = 0xFE;
const Cell kBlank{' ', 0x0F};

Cell PictureCell(int column, int row) {
  const int index = 2 * ((row - 1) * kScreenColumns + (column - 1));
  return Cell{TitlePicture[index], TitlePicture[index + 1]};
}

// "219/08": a cell as character code and attribute, for comparisons that say what they found.
std::string Describe(Cell cell) {
  char text[16];
  std::snprintf(text, sizeof text, "%d/%02X", cell.character, cell.attribute);
  return text;
}

std::string At(int column, int row) {
  return "column " + std::to_string(column) + ", row " + std::to_string(row);
}

// The screen as DrawTitleScreen leaves it on a screen cleared in grey on black.
ScreenGrid PictureOnClearedScreen() {
  ScreenGrid grid;
  for (auto& row : grid) row.fill(Cell{' ', 0x07});
  for (int row = 1; row <= kTitlePictureRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      grid[row - 1][column - 1] = PictureCell(column, row);
    }
  }
  return grid;
}

void Overlay(ScreenGrid& grid, int column, int row, const std::string& text, uint8_t attribute) {
  for (char character : text) {
    grid[row - 1][column - 1] = Cell{static_cast<uint8_t>(character), attribute};
    ++column;
  }
}

void ExpectScreen(const Console& console, const ScreenGrid& expected) {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      EXPECT_EQ(Describe(console.At(column, row)), Describe(expected[row - 1][column - 1]))
          << At(column, row);
    }
  }
}

// How far the shaded corner reaches into each row of the top border.
int CornerWidth(int row) {
  const int widths[] = {12, 7, 4};
  return widths[row - 1];
}

bool IsBlock(uint8_t character) {
  return character == 219 || character == 220 || character == 223 || character == 178;
}

// The cells that belong to the frame: the corners, the name's box and its rules on rows 1 to 3,
// the two-cell edges of rows 4 and 5 and the one-cell edges below them.
bool InFrame(int column, int row) {
  const int mirrored = column <= 40 ? column : kScreenColumns - column;
  if (row <= 3) {
    if (mirrored <= CornerWidth(row)) return true;
    if (column >= 32 && column <= 48) return row == 2 || column == 32 || column == 48;
    return row == 2 && mirrored >= 9 && mirrored <= 31;
  }
  if (row <= 5) return mirrored <= 2;
  return mirrored == 1;
}

TEST(TitlePicture, IsSixteenRowsWithColumnEightyBlank) {
  EXPECT_EQ(TitlePicture.size(), 2u * 80u * 16u);
  for (int row = 1; row <= kTitlePictureRows; ++row) {
    EXPECT_EQ(Describe(PictureCell(80, row)), Describe(kBlank)) << At(80, row);
  }
}

TEST(TitlePicture, SideEdgesFadeDownwards) {
  struct EdgeRows {
    int firstRow, lastRow;
    Cell column1, column2, column78, column79;
  };
  const EdgeRows edges[] = {
      {4, 4, {178, 0x78}, {219, 0x08}, {219, 0x08}, {178, 0x78}},
      {5, 5, {219, 0x08}, {221, 0x08}, {222, 0x08}, {219, 0x08}},
      {6, 6, {178, 0x28}, kBlank, kBlank, {178, 0x28}},
      {7, 8, {219, 0x08}, kBlank, kBlank, {219, 0x08}},
      {9, 11, {178, 0x08}, kBlank, kBlank, {178, 0x08}},
      {12, 14, {177, 0x08}, kBlank, kBlank, {177, 0x08}},
      {15, 16, {176, 0x08}, kBlank, kBlank, {176, 0x08}},
  };
  for (const EdgeRows& edge : edges) {
    for (int row = edge.firstRow; row <= edge.lastRow; ++row) {
      EXPECT_EQ(Describe(PictureCell(1, row)), Describe(edge.column1)) << At(1, row);
      EXPECT_EQ(Describe(PictureCell(2, row)), Describe(edge.column2)) << At(2, row);
      EXPECT_EQ(Describe(PictureCell(78, row)), Describe(edge.column78)) << At(78, row);
      EXPECT_EQ(Describe(PictureCell(79, row)), Describe(edge.column79)) << At(79, row);
    }
  }
}

TEST(TitlePicture, TopBorderHasShadedCornersAndTheBoxedName) {
  // The corners: dark grey blocks and shades, a few on grey or cyan, narrowing row by row.
  bool onGrey = false;
  bool onCyan = false;
  for (int row = 1; row <= 3; ++row) {
    for (int column = 1; column <= CornerWidth(row); ++column) {
      for (int side : {column, kScreenColumns - column}) {
        const Cell cell = PictureCell(side, row);
        EXPECT_TRUE(IsBlock(cell.character)) << Describe(cell) << " at " << At(side, row);
        EXPECT_EQ(cell.attribute % 16, 8) << At(side, row);
        const int background = cell.attribute / 16;
        EXPECT_TRUE(background == 0 || background == 3 || background == 7) << At(side, row);
        onGrey = onGrey || background == 7;
        onCyan = onCyan || background == 3;
      }
    }
    EXPECT_FALSE(IsBlock(PictureCell(CornerWidth(row) + 1, row).character)) << "row " << row;
  }
  EXPECT_TRUE(onGrey);
  EXPECT_TRUE(onCyan);

  // The box around the name, columns 32 to 48.
  const struct {
    int column, row;
    uint8_t character;
  } box[] = {{32, 1, 218}, {48, 1, 191}, {32, 2, 179}, {48, 2, 179}, {32, 3, 192}, {48, 3, 217}};
  for (const auto& corner : box) {
    EXPECT_EQ(PictureCell(corner.column, corner.row).character, corner.character)
        << At(corner.column, corner.row);
  }

  // The name in grey and white.
  std::string name;
  bool grey = false;
  bool white = false;
  for (int column = 33; column <= 47; ++column) {
    const Cell cell = PictureCell(column, 2);
    name += static_cast<char>(cell.character);
    if (cell.character == ' ') continue;
    EXPECT_TRUE(cell.attribute == 0x07 || cell.attribute == 0x0F) << At(column, 2);
    grey = grey || cell.attribute == 0x07;
    white = white || cell.attribute == 0x0F;
  }
  EXPECT_EQ(name, "  [ dormcut ]  ");
  EXPECT_TRUE(grey);
  EXPECT_TRUE(white);

  // The dotted rules lead up to the box on both sides.
  for (int column : {31, 49}) EXPECT_EQ(PictureCell(column, 2).character, 196) << At(column, 2);
  for (int side : {0, 1}) {
    bool dots = false;
    bool smallDots = false;
    for (int offset = 9; offset <= 31; ++offset) {
      const int column = side == 0 ? offset : kScreenColumns - offset;
      const uint8_t character = PictureCell(column, 2).character;
      EXPECT_TRUE(character == 249 || character == 250 || character == 196 || character == ' ')
          << At(column, 2);
      dots = dots || character == 249;
      smallDots = smallDots || character == 250;
    }
    EXPECT_TRUE(dots && smallDots) << (side == 0 ? "left" : "right");
  }
}

// The character that shows `character` flipped left to right: the half blocks and box corners
// change places, everything else the picture uses is symmetric.
uint8_t MirroredCharacter(uint8_t character) {
  const uint8_t pairs[][2] = {{221, 222}, {218, 191}, {192, 217}};
  for (const auto& pair : pairs) {
    if (character == pair[0]) return pair[1];
    if (character == pair[1]) return pair[0];
  }
  return character;
}

TEST(TitlePicture, RightHalfMirrorsLeftOutsideTheName) {
  for (int row = 1; row <= kTitlePictureRows; ++row) {
    for (int column = 1; column < 40; ++column) {
      const int other = kScreenColumns - column;
      if (row == 2 && column >= 33) continue;  // the name reads left to right
      Cell mirrored = PictureCell(column, row);
      mirrored.character = MirroredCharacter(mirrored.character);
      EXPECT_EQ(Describe(PictureCell(other, row)), Describe(mirrored)) << At(other, row);
    }
  }
}

TEST(TitlePicture, EveryCellOutsideTheFrameIsAWhiteBlank) {
  for (int row = 1; row <= kTitlePictureRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell cell = PictureCell(column, row);
      if (!InFrame(column, row) || cell.character == ' ') {
        EXPECT_EQ(Describe(cell), Describe(kBlank)) << At(column, row);
      }
      EXPECT_EQ(cell.attribute & 0x80, 0) << At(column, row);
    }
  }
}

TEST(DrawTitleScreen, FillsTheTopSixteenRowsAndEndsOnRowSeventeen) {
  Console console;
  console.ClearScreen();
  DrawTitleScreen(console);
  ExpectScreen(console, PictureOnClearedScreen());
  EXPECT_EQ(console.CursorColumn(), 1);
  EXPECT_EQ(console.CursorRow(), 17);
  EXPECT_EQ(console.CurrentAttribute(), PictureCell(80, 16).attribute);
  EXPECT_FALSE(console.RowWritten(17));
}

TEST(ShowTitleScreen, WritesTheStatusLinesIntoThePicture) {
  Console console;
  console.SetForeground(7);
  console.SetBackground(0);
  for (int row = 1; row <= kScreenRows; ++row) console.PutText("banner output left on the screen");
  console.MoveCursor(10, 20);

  ShowTitleScreen(console, 90);

  ScreenGrid expected = PictureOnClearedScreen();
  // Each status line: two blanks, the bullet and a blank in cyan, then its text.
  Overlay(expected, 3, 6, "  \xFE ", 0x03);
  Overlay(expected, 7, 6, kBannerWords, 0x07);
  Overlay(expected, 3, 7, "  \xFE ", 0x03);
  Overlay(expected, 7, 7, "deleting ", 0x07);
  Overlay(expected, 16, 7, "90", 0x0F);
  Overlay(expected, 18, 7, " days inactive users", 0x07);
  Overlay(expected, 3, 8, "  \xFE ", 0x03);
  Overlay(expected, 7, 8, "scanning for lazy users.. ", 0x07);

  // The credit line: a yellow bullet, the credit text in grey, a closing yellow bullet.
  Overlay(expected, 15, 14, " \xFE  ", 0x0E);
  int closing = 19;
  while (closing < kScreenColumns && console.At(closing, 14).attribute != 0x0E) ++closing;
  ASSERT_LT(closing, 78) << "the credit line runs into the frame";
  ASSERT_GT(closing, 25) << "the credit text is missing";
  std::string credit;
  for (int column = 19; column < closing; ++column) {
    credit += static_cast<char>(console.At(column, 14).character);
  }
  EXPECT_EQ(credit.substr(credit.size() - 2), "  ");
  Overlay(expected, 19, 14, credit, 0x07);
  Overlay(expected, closing, 14, "\xFE", 0x0E);

  ExpectScreen(console, expected);
  EXPECT_EQ(console.At(5, 6).character, kBullet);
  EXPECT_EQ(console.CursorColumn(), 33);
  EXPECT_EQ(console.CursorRow(), 8);
  EXPECT_EQ(console.CurrentAttribute(), 0x07);
  EXPECT_FALSE(console.CursorVisible());
  EXPECT_EQ(console.CursorStartLine(), 0x26);
  EXPECT_EQ(console.CursorEndLine(), 7);
}

// A data directory outside the host directory gets its line on row 11, cut at its start to end
// inside the frame, with no byte of it acting on the screen; the rest of the screen is as ever.
TEST(ShowTitleScreen, NamesADataDirectoryOutsideTheHostOnRowEleven) {
  const std::string longPath = "/srv/" + std::string(40, 'd') + "/data/";
  const struct {
    std::string dataPath;
    std::string shown;
  } cases[] = {
      {"/srv/bbs/data/", "/srv/bbs/data/"},
      {"C:\\BBS\\DATA\\", "C:\\BBS\\DATA\\"},
      {longPath, "..." + longPath.substr(longPath.size() - 32)},
      {"/srv/\a\r\n\b@015/", "/srv/????@015/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dataPath);
    Console console;
    ShowTitleScreen(console, 90, ShortText(c.dataPath));
    Console plain;
    ShowTitleScreen(plain, 90);
    ScreenGrid expected;
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int column = 1; column <= kScreenColumns; ++column) {
        expected[row - 1][column - 1] = plain.At(column, row);
      }
    }
    Overlay(expected, 3, 11, "  \xFE ", 0x03);
    Overlay(expected, 7, 11, "user base in ", 0x07);
    Overlay(expected, 20, 11, c.shown, 0x0F);
    Overlay(expected, 20 + static_cast<int>(c.shown.size()), 11, " (named in tarnwick.dat)", 0x07);
    ExpectScreen(console, expected);
    EXPECT_LE(19 + c.shown.size() + 24, 78u);
    EXPECT_EQ(console.CursorColumn(), 33);
    EXPECT_EQ(console.CursorRow(), 8);
  }
}

}  // namespace
