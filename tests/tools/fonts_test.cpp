/*
 * Checks the font tools from the text source of a face to a font the game can open. ParseFace
 * turns the source into glyphs of ink, RenderFont draws them scaled into a sheet of 16 by 14 cells
 * with a table of advance widths, and WriteSheet and WriteWidthTable give the bytes of the two
 * files that GUI_OpenFont reads. A small face of two glyphs keeps the expected pictures readable,
 * while the sample face is used for the scales and the whole way through the files.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "graphics2d/bitmap.h"
#include "graphics2d/fonts.h"
#include "system/services.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_system_base.h"
#include "tools/fonts/face.h"
#include "tools/fonts/font_writer.h"

namespace {

// A file that cannot be opened gives an empty string here and no error of its own.
std::string read_source(const std::string& relative)
{
    std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// An accepted source gives an empty string, which contains none of the expected messages, so a
// missing error fails the test. An exception of another type is not caught and fails the test as
// well.
std::string error_of(const std::string& source)
{
    try {
        fonts::ParseFace(source);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// A face of two glyphs: 'A' three columns wide with a hole, '!' one column.
const char* kTwoGlyphs = "; two glyphs\n"
                         "height 3\n"
                         "glyph A\n"
                         "###\n"
                         "#.#\n"
                         "###\n"
                         "\n"
                         "glyph 0x21\n"
                         "#\n"
                         ".\n"
                         "#\n";

// The ink of a sheet picture as rows of '#' and '.'.
std::string ink_rows(const images::Picture& picture, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // The area must lie inside the picture, as nothing is checked here. Any pen but 0 counts as
    // ink.
    std::string rows;
    for (int32_t r = y; r < y + height; ++r) {
        for (int32_t c = x; c < x + width; ++c)
            rows += picture.pens[static_cast<size_t>(r) * picture.width + c] ? '#' : '.';
        rows += '\n';
    }
    return rows;
}

} // namespace

TEST(FontFace, GlyphsHaveTheirRowsAndWidths)
{
    const fonts::Face face = fonts::ParseFace(kTwoGlyphs);
    EXPECT_EQ(face.height, 3);
    ASSERT_EQ(face.glyphs.size(), 2u);
    const fonts::Glyph& a = face.glyphs.at('A');
    EXPECT_EQ(a.width, 3);
    EXPECT_EQ(a.ink, (std::vector<uint8_t> {1, 1, 1, 1, 0, 1, 1, 1, 1}));
    EXPECT_EQ(face.glyphs.at('!').width, 1);
    // A glyph may be named by a code above ASCII, and '#' may name a glyph although it also stands
    // for ink in the rows.
    EXPECT_EQ(fonts::ParseFace("height 1\nglyph 0xC4\n#\nglyph #\n.#\n").glyphs.count(0xC4), 1u);
}

TEST(FontFace, BadSourcesNameTheirLine)
{
    struct Case {
        const char* source;
        const char* error;
    };
    // Messages are looked for as part of the error, so an entry may give just its beginning. A
    // wrong row is reported at its own line, but a glyph with too few rows at the line of its
    // glyph word, because the lack shows only when the next glyph or the end of the source comes.
    const Case cases[] = {
        {"glyph A\n#\n", "line 1: height must come first"},
        {"height 0\n", "line 1: height must come once, first, from 1 to 64"},
        {"height 65\n", "line 1: height must come once, first, from 1 to 64"},
        {"height 2\nheight 2\n", "line 2: height must come once"},
        {"height 2\n#.\n", "line 2: row outside a glyph"},
        {"height 2\nglyph A\n#.\n#\n", "line 4: rows of a glyph must be equally wide"},
        {"height 2\nglyph A\n#.\n", "line 2: glyph has 1 rows"},
        {"height 2\nglyph A\n#.\nglyph B\n#\n#\n", "line 2: glyph has 1 rows"},
        {"height 1\nglyph A\n#\n#\n", "line 4: glyph has more than 1 rows"},
        {"height 1\nglyph A\n#x\n", "line 3: a row holds '#' and '.' only"},
        {"height 1\nglyph AB\n#\n", "line 2: bad character AB"},
        {"height 1\nglyph 0x100\n#\n", "line 2: bad character 0x100"},
        {"height 1\nglyph\n", "line 2: glyph needs a character"},
        {"height 1\nglyph A\n#\nglyph A\n#\n", "line 4: glyph A comes twice"},
        {"; nothing\n", "line 1: no height"},
    };
    for (const Case& c : cases)
        EXPECT_NE(error_of(c.source).find(c.error), std::string::npos)
            << c.source << "gave: " << error_of(c.source);
}

TEST(FontWriter, ScalesTheFaceByTheLargestFactorTheCellHolds)
{
    // The sample face is 6 rows high and 5 columns at its widest; a glyph has the cell less a column
    // and a row.
    const fonts::Face face = fonts::ParseFace(read_source("sampledata/fonts/face.txt"));
    struct Case {
        int32_t cellWidth, cellHeight, scale;
    };
    // The scale is the smaller of (width - 1) / 5 and (height - 1) / 6, rounded down. For 16 by 18
    // that is min(3, 17 / 6 = 2) = 2, and one more row gives 18 / 6 = 3.
    const Case cases[] = {
        {16, 7, 1}, // small
        {16, 13, 2}, // Helv13
        {16, 21, 3}, // Helv18
        {16, 12, 1}, // Ocr9_12
        {32, 28, 4}, // bz28
        {16, 16, 2}, // bz16
        {6, 7, 1}, // just wide enough
        {11, 13, 2},
        {10, 13, 1}, // one column short of scale 2
        {16, 18, 2}, // one row short of scale 3
        {16, 19, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fonts::RenderFont(face, c.cellWidth, c.cellHeight).scale, c.scale)
            << c.cellWidth << " x " << c.cellHeight;
    // Here a scale of 1 does not fit: 5 rows are left for a face of 6, and in the next check 4
    // columns for a glyph of 5. That must throw, not give a sheet drawn at scale 0.
    EXPECT_THROW(fonts::RenderFont(face, 16, 6), std::runtime_error);
    EXPECT_THROW(fonts::RenderFont(face, 5, 7), std::runtime_error);
}

TEST(FontWriter, GlyphsStandOnePixelInsideTheirCellsCentredInTheRows)
{
    const fonts::Face face = fonts::ParseFace(kTwoGlyphs);
    // Cells of 8 by 8: scale 2 (3 columns into 7, 3 rows into 7); the spare row is the cell's last.
    const fonts::FontSheet sheet = fonts::RenderFont(face, 8, 8);
    ASSERT_EQ(sheet.scale, 2);
    EXPECT_EQ(sheet.picture.width, 16 * 8);
    EXPECT_EQ(sheet.picture.height, 14 * 8);
    // 'A' is glyph 33: cell (1, 2).
    EXPECT_EQ(ink_rows(sheet.picture, 8, 16, 8, 8),
        "........\n"
        ".######.\n"
        ".######.\n"
        ".##..##.\n"
        ".##..##.\n"
        ".######.\n"
        ".######.\n"
        "........\n");
    // '!' is glyph 1: cell (1, 0).
    EXPECT_EQ(ink_rows(sheet.picture, 8, 0, 4, 8), "....\n.##.\n.##.\n....\n....\n.##.\n.##.\n....\n");
    // The space, glyph 0, is empty.
    std::string empty;
    for (int i = 0; i < 8; ++i)
        empty += "........\n";
    EXPECT_EQ(ink_rows(sheet.picture, 0, 0, 8, 8), empty);
    // In cells higher than the face needs, it stands centred in the rows (6 rows, 3 used, 1 above).
    const fonts::FontSheet high = fonts::RenderFont(face, 4, 7);
    ASSERT_EQ(high.scale, 1);
    EXPECT_EQ(ink_rows(high.picture, 4, 14, 4, 7), "....\n....\n.###\n.#.#\n.###\n....\n....\n");
}

TEST(FontWriter, AdvanceWidthsAreTheScaledWidthAndAGapWithinTheCell)
{
    const fonts::Face face = fonts::ParseFace(kTwoGlyphs);
    struct Case {
        int32_t cellWidth, cellHeight;
        uint8_t widthOfA, widthOfBang;
    };
    // The advance is the scaled width plus a gap of scale - 1 columns, but at most the cell width
    // less 1. At scale 3 'A' wants 9 + 2 = 11: a cell of 10 cuts it to 9, one of 11 to 10, and
    // from 12 on it fits. '!' needs 3 + 2 = 5 and is never cut.
    const Case cases[] = {
        {4, 4, 3, 1}, // scale 1: no gap
        {8, 8, 7, 3}, // scale 2: one column of gap
        {10, 10, 9, 5}, // scale 3: 9 + 2 is cut to the cell less its first column
        {11, 10, 10, 5},
        {12, 10, 11, 5},
        {13, 10, 11, 5},
    };
    for (const Case& c : cases) {
        const fonts::FontSheet sheet = fonts::RenderFont(face, c.cellWidth, c.cellHeight);
        // One width for each of the 16 * 14 cells, for the characters 32 to 255; hence the - 32 in
        // the lookups below.
        ASSERT_EQ(sheet.widths.size(), 224u);
        EXPECT_EQ(sheet.widths['A' - 32], c.widthOfA) << c.cellWidth;
        EXPECT_EQ(sheet.widths['!' - 32], c.widthOfBang) << c.cellWidth;
        EXPECT_EQ(sheet.widths['B' - 32], 0) << c.cellWidth; // the face has no 'B'
        EXPECT_EQ(fonts::WriteWidthTable(sheet), std::string(sheet.widths.begin(), sheet.widths.end()));
    }
}

TEST(FontWriter, EveryFormatOpensAsTheFontItWasDrawnAs)
{
    TempFolder folder(true);
    TestSystemBase system;
    R3D_SetDefaultFormats();
    const fonts::Face face = fonts::ParseFace(read_source("sampledata/fonts/face.txt"));
    const fonts::FontSheet sheet = fonts::RenderFont(face, 16, 13);
    // Each format is written over the same two files, and the font is closed at the end of the
    // pass before they are replaced.
    for (const char* name : {"ilbm", "pack", "raw"}) {
        folder.write("F/font.img", fonts::WriteSheet(sheet, fonts::ParseSheetFormat(name)));
        folder.write("F/font.siz", fonts::WriteWidthTable(sheet));
        GUIFont* font = GUI_OpenFont("F/font", 16, 13, 0x21);
        ASSERT_NE(font, nullptr) << name;
        EXPECT_EQ(font->sheet->depth, 1) << name;
        // The sheet starts at the space, so 224 glyphs end at 32 + 224 - 1 = 255.
        EXPECT_EQ(font->last, 255) << name;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(font->widths), font->widthsSize),
            fonts::WriteWidthTable(sheet))
            << name;
        for (int32_t y = 0; y < sheet.picture.height; ++y)
            for (int32_t x = 0; x < sheet.picture.width; ++x) {
                // With one bit per pixel, the leftmost pixel of a byte is its highest bit: x = 10
                // is in byte 1 under the mask 0x20.
                const bool ink = RBM_Row(font->sheet, y)[x / 8] & (0x80 >> (x % 8));
                // ASSERT stops at the first wrong pixel; otherwise a wrong sheet could report each
                // of its 256 * 182 pixels.
                ASSERT_EQ(ink, sheet.picture.pens[static_cast<size_t>(y) * sheet.picture.width + x] == 1)
                    << name << " " << x << "," << y;
            }
        GUI_CloseFont(font);
    }
    EXPECT_THROW(fonts::ParseSheetFormat("bmp"), std::runtime_error);
}

TEST(SampleFace, HasEveryPrintableCharacterAndTheGermanLetters)
{
    const fonts::Face face = fonts::ParseFace(read_source("sampledata/fonts/face.txt"));
    // The scales expected from the sample face in the tests above rest on this height, so a change
    // here means working them out again.
    EXPECT_EQ(face.height, 6);
    for (int code = 32; code < 127; ++code)
        EXPECT_EQ(face.glyphs.count(static_cast<uint8_t>(code)), 1u) << "character " << code;
    // In Latin-1 these are the capital umlauts A, O and U, the sharp s, and the small umlauts a, o
    // and u.
    for (int code : {0xC4, 0xD6, 0xDC, 0xDF, 0xE4, 0xF6, 0xFC})
        EXPECT_EQ(face.glyphs.count(static_cast<uint8_t>(code)), 1u) << "character " << code;
}
