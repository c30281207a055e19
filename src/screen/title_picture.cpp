// The title picture: the framed artwork over the top 16 rows of the title screen, kept as a
// table of cells that is built when the program is compiled.
#include "screen/title_screen.h"

#include <cstddef>

namespace {

// One row of the artwork, columns 1 to 79 (column 80 is blank on every row). `glyphs` holds an
// ASCII stand-in for each cell's code-page-437 character (see kGlyphs; an unlisted character
// stands for itself), `colours` a letter for its attribute (see kColours). Blank cells, and only
// they, use the blank colour.
struct ArtRow {
  const char* glyphs;
  const char* colours;
};

constexpr int kArtColumns = kScreenColumns - 1;

// clang-format off
constexpr ArtRow kArt[kTitlePictureRows] = {
    {"%##%####%%^_                   F               7                   _^%%####%##%",  // 1
     "GkkCkkkkkkkk                   g               g                   kkkkkkkkCkkG"},
    {"%#%##%^ . .*.*-----------------|  [ dormcut ]  |-----------------*.*. . ^%##%#%",  // 2
     "GkCkkkk k kkkkkkkkkkkkkkkkkkkkkg  g wwwwggg g  gkkkkkkkkkkkkkkkkkkkkk k kkkkCkG"},
    {"%%#^                           L               J                           ^#%%",  // 3
     "GCkk                           g               g                           kkCG"},
    {"%#                                                                           #%",  // 4
     "Gk                                                                           kG"},
    {"#(                                                                           )#",  // 5
     "kk                                                                           kk"},
    {"%                                                                             %",  // 6
     "N                                                                             N"},
    {"#                                                                             #",  // 7
     "k                                                                             k"},
    {"#                                                                             #",  // 8
     "k                                                                             k"},
    {"%                                                                             %",  // 9
     "k                                                                             k"},
    {"%                                                                             %",  // 10
     "k                                                                             k"},
    {"%                                                                             %",  // 11
     "k                                                                             k"},
    {"+                                                                             +",  // 12
     "k                                                                             k"},
    {"+                                                                             +",  // 13
     "k                                                                             k"},
    {"+                                                                             +",  // 14
     "k                                                                             k"},
    {":                                                                             :",  // 15
     "k                                                                             k"},
    {":                                                                             :",  // 16
     "k                                                                             k"},
};
// clang-format on

struct StandIn {
  char symbol;
  uint8_t value;
};

constexpr StandIn kGlyphs[] = {
    {'#', 219},  // full block
    {'_', 220},  // lower half block
    {'^', 223},  // upper half block
    {'(', 221},  // left half block
    {')', 222},  // right half block
    {'%', 178},  // dark shade
    {'+', 177},  // medium shade
    {':', 176},  // light shade
    {'F', 218},  // box corner, top left
    {'7', 191},  // box corner, top right
    {'L', 192},  // box corner, bottom left
    {'J', 217},  // box corner, bottom right
    {'|', 179},  // box line, upright
    {'-', 196},  // box line, level
    {'*', 249},  // dot
    {'.', 250},  // small dot
};

constexpr uint8_t kBlankAttribute = 0x0F;

constexpr StandIn kColours[] = {
    {' ', kBlankAttribute},  // the blank background: white on black
    {'w', 0x0F},             // white on black
    {'g', 0x07},             // grey on black
    {'k', 0x08},             // dark grey on black
    {'G', 0x78},             // dark grey on grey
    {'C', 0x38},             // dark grey on cyan
    {'N', 0x28},             // dark grey on green
};

struct BuiltPicture {
  std::array<uint8_t, 2 * kTitlePictureCells> cells{};
  // False when a row is not exactly kArtColumns wide, or a cell's glyph or colour is not known.
  bool complete = true;
};

constexpr uint8_t GlyphFor(char symbol) {
  for (const StandIn& glyph : kGlyphs) {
    if (glyph.symbol == symbol) return glyph.value;
  }
  return static_cast<uint8_t>(symbol);
}

// The attribute of a colour letter, or -1 when there is none.
constexpr int AttributeFor(char letter) {
  for (const StandIn& colour : kColours) {
    if (colour.symbol == letter) return colour.value;
  }
  return -1;
}

constexpr BuiltPicture BuildPicture() {
  BuiltPicture picture;
  std::size_t at = 0;
  for (const ArtRow& row : kArt) {
    for (int column = 0; column < kArtColumns; ++column) {
      const char symbol = row.glyphs[column];
      const char letter = row.colours[column];
      const int attribute = AttributeFor(letter);
      const bool blank = symbol == ' ';
      if (symbol < ' ' || symbol > '~' || attribute < 0 || blank != (letter == ' ')) {
        picture.complete = false;  // also ends the walk at a row that is too short
        return picture;
      }
      picture.cells[at++] = GlyphFor(symbol);
      picture.cells[at++] = static_cast<uint8_t>(attribute);
    }
    if (row.glyphs[kArtColumns] != '\0' || row.colours[kArtColumns] != '\0') {
      picture.complete = false;
      return picture;
    }
    picture.cells[at++] = ' ';
    picture.cells[at++] = kBlankAttribute;
  }
  return picture;
}

constexpr BuiltPicture kPicture = BuildPicture();
static_assert(kPicture.complete, "every row of the title artwork is 79 known cells");

}  // namespace

const std::array<uint8_t, 2 * kTitlePictureCells> TitlePicture = kPicture.cells;
