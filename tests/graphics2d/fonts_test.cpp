/*
 * Checks how bitmap fonts are opened, measured and released, by writing small generated pictures
 * and width tables into a temporary folder and opening them through the real loader. A font comes
 * from a `.img` sheet and an optional `.siz` table that share one path without its extension. The
 * sheet size and cell size given at opening decide the glyph count, the last character and whether
 * the table is long enough. Later tests open the system fonts together as screen resources and
 * check sheets of glyphs drawn in advance. Tests that compare `gAllocatedBytes` flush the memory
 * caches before both readings and close their fonts in between.
 */
#include "graphics2d/fonts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "graphics2d/bitmap.h"
#include "graphics2d/bitmap_alloc.h"
#include "graphics2d/screen_resources.h"
#include "graphics2d/text.h"
#include "system/services.h"
#include "tests/graphics2d/test_screen.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_system_base.h"
#include "tools/fonts/face.h"
#include "tools/fonts/font_writer.h"
#include "tools/images/ilbm_writer.h"
#include "tools/images/picture.h"
#include "tools/images/stored_writer.h"

namespace {

// Lets a FontPtr close its font when the scope ends, so a failed ASSERT that returns early from a
// test still releases it. Locals of a test body are destroyed before the fixture, so the fonts
// close while the folder and the system record still exist.
struct FontCloser {
    void operator()(GUIFont* font) const { GUI_CloseFont(font); }
};
using FontPtr = std::unique_ptr<GUIFont, FontCloser>;

// A settings record whose bitmap-creation words are derived as at start-up (font sheets: 0x800000).
class FontFiles : public testing::Test {
protected:
    // googletest builds a new fixture object for each test and calls this after its members are
    // constructed. A test may therefore change a bitmap word without the next test seeing it.
    void SetUp() override { R3D_SetDefaultFormats(); }
    TempFolder folder {true};
    TestSystemBase system;
};

// A sheet of the given size, pens 0 and 1 in a diagonal pattern, with `planes` planes.
images::Picture sheet_picture(int32_t width, int32_t height, int32_t pens = 2)
{
    // Needs at least 2 pens, because the palette step divides by `pens - 1`, and at most 256,
    // because a pen is stored in one byte.
    images::Picture picture;
    picture.width = width;
    picture.height = height;
    // Spreads the red channel evenly from 0 to 255: 4 pens give 0, 85, 170 and 255, so no two pens
    // share a colour.
    for (int32_t p = 0; p < pens; ++p)
        picture.palette.push_back({static_cast<uint8_t>(p * 255 / (pens - 1)), 0, 0});
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // With 2 pens this is a checkerboard, row 0 starting 0, 1, 0 and row 1 starting 1, 0,
            // 1. A sheet read one pixel or one row off would come out inverted.
            const uint8_t pen = static_cast<uint8_t>((x + y) % pens);
            // Pens and colours are appended in step, row by row, so pixel (x, y) is at index `y *
            // width + x` in both lists.
            picture.pens.push_back(pen);
            picture.pixels.push_back(picture.palette[pen]);
        }
    return picture;
}

void write_sheet(const TempFolder& folder, const std::string& path, int32_t width, int32_t height)
{
    // One plane is enough for the default 2 pens. The extension is added here, so callers pass the
    // same path to this function and to GUI_OpenFont.
    folder.write(path + ".img", images::WriteIlbm(sheet_picture(width, height), 1));
}

// Turns one row of a sheet with one bit a pixel into text, '#' for a set bit, so that a failed
// comparison shows the shape. The leftmost pixel is the highest bit: x = 9 tests byte 1 with mask
// 0x40. A row of chunky pens would be misread.
std::string sheet_row(const RBM* sheet, int32_t y)
{
    std::string bits;
    for (int32_t x = 0; x < sheet->width; ++x)
        bits += (RBM_Row(sheet, y)[x / 8] & (0x80 >> (x % 8))) ? '#' : '.';
    return bits;
}

} // namespace

TEST_F(FontFiles, OpenFillsEveryFieldFromBothFiles)
{
    // Cells of 16 by 7 make 128 / 16 = 8 glyphs a row and 112 / 7 = 16 rows, so 128 glyphs. The
    // table below has exactly one entry for each.
    write_sheet(folder, "F/test", 128, 112);
    const std::string widths(128, '\x05');
    folder.write("F/test.siz", widths);
    FontPtr font(GUI_OpenFont("F/test", 16, 7, 0x21));
    ASSERT_TRUE(font);
    ASSERT_TRUE(font->sheet);
    EXPECT_EQ(font->sheet->width, 128);
    EXPECT_EQ(font->sheet->height, 112);
    EXPECT_EQ(font->sheet->depth, 1);
    EXPECT_FALSE(font->sheet->flags & RBMF_CHUNKY);
    EXPECT_EQ(font->cellWidth, 16);
    EXPECT_EQ(font->cellHeight, 7);
    EXPECT_EQ(font->glyphsPerRow, 8);
    // The style bit 0x01 is dropped here while `loadFlags` below keeps the full 0x21.
    EXPECT_EQ(font->flags, 0x20u);
    EXPECT_EQ(font->prerendered, nullptr);
    EXPECT_EQ(font->spacing, 1);
    EXPECT_EQ(font->first, 32);
    // This is `first` plus the glyph count, 32 + 128, so the last cell, glyph 127, belongs to
    // character 159.
    EXPECT_EQ(font->last, 160);
    ASSERT_NE(font->widths, nullptr);
    EXPECT_EQ(font->widthsSize, 128);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(font->widths), 128), widths);
    EXPECT_EQ(font->effectPen, 0);
    EXPECT_EQ(font->loadFlags, 0x21u);
    // The sheet's pixels are the picture's.
    const images::Picture picture = sheet_picture(128, 112);
    // Columns 7 and 8 lie on either side of a byte boundary, and 111 and 127 are the last row and
    // column.
    for (int32_t y : {0, 1, 57, 111})
        for (int32_t x : {0, 1, 7, 8, 127}) {
            const bool ink = RBM_Row(font->sheet, y)[x / 8] & (0x80 >> (x % 8));
            EXPECT_EQ(ink, picture.pens[static_cast<size_t>(y) * 128 + x] == 1) << x << "," << y;
        }
}

TEST_F(FontFiles, SheetsOfEveryPictureFormatOpen)
{
    // One picture goes through four encodings and must give the same bits each time. At 64 by 14
    // it holds 4 glyphs a row in 2 rows, hence the expected last character of 32 + 8.
    const images::Picture picture = sheet_picture(64, 14);
    struct Freer {
        void operator()(RBM* bitmap) const { RBM_FreeBitmap(bitmap); }
    };
    // Serves both as the source of the packed and raw files and as the reference for the row
    // comparison, so it has to outlive the loop.
    std::unique_ptr<RBM, Freer> bitmap(images::MakePenBitmap(picture, true, 1));
    struct Case {
        const char* format;
        std::string bytes;
    };
    const Case cases[] = {
        {"ilbm", images::WriteIlbm(picture, 1)},
        {"ilbm-plain", images::WriteIlbm(picture, 1, {false, true, 0})},
        {"pack", images::WritePack(bitmap.get())},
        {"raw", images::WriteRawBitmap(bitmap.get())},
    };
    for (const Case& c : cases) {
        folder.write("F/sheet.img", c.bytes);
        FontPtr font(GUI_OpenFont("F/sheet", 16, 7, 0x21));
        ASSERT_TRUE(font) << c.format;
        EXPECT_EQ(font->sheet->depth, 1) << c.format;
        EXPECT_EQ(font->last, 32 + 4 * 2) << c.format;
        for (int32_t y = 0; y < 14; ++y)
            EXPECT_EQ(sheet_row(font->sheet, y), sheet_row(bitmap.get(), y)) << c.format << " row " << y;
    }
}

TEST_F(FontFiles, GlyphsPerRowCountAPartCellAtTheRightEdge)
{
    struct Case {
        int32_t sheetWidth;
        int16_t perRow;
    };
    // The division rounds up: a width of 96 gives 6 cells, and 97 gives 7, the last of them one
    // pixel wide. The sheets are a single row high, so the last character is 32 plus that count.
    const Case cases[] = {{95, 6}, {96, 6}, {97, 7}, {112, 7}, {113, 8}, {15, 1}, {16, 1}, {17, 2}};
    for (const Case& c : cases) {
        write_sheet(folder, "F/w", c.sheetWidth, 7);
        FontPtr font(GUI_OpenFont("F/w", 16, 7, 0x1));
        ASSERT_TRUE(font) << c.sheetWidth;
        EXPECT_EQ(font->glyphsPerRow, c.perRow) << c.sheetWidth;
        EXPECT_EQ(font->last, 32 + c.perRow) << c.sheetWidth;
    }
}

TEST_F(FontFiles, LastCharacterCountsWholeRowsOnlyAndStopsAt255)
{
    struct Case {
        int32_t sheetWidth, sheetHeight;
        int16_t last;
    };
    // Rows round down, unlike columns: 118 / 7 leaves 16 rows and 119 / 7 gives 17, so 136 glyphs
    // and 32 + 136 = 168. The cap shows from 224 cells on, where 32 + 224 = 256 becomes 255; 223
    // cells reach 255 without it.
    const Case cases[] = {
        {128, 112, 160}, // 8 a row, 16 rows
        {128, 118, 160}, // a part row below the last whole one holds no glyphs
        {128, 119, 168}, {16 * 111, 14, 254}, // 222 cells
        {16 * 223, 7, 255}, // 223 cells
        {16 * 112, 14, 255}, // 224 cells
        {256, 7 * 20, 255}, // 320 cells
    };
    for (const Case& c : cases) {
        write_sheet(folder, "F/h", c.sheetWidth, c.sheetHeight);
        FontPtr font(GUI_OpenFont("F/h", 16, 7, 0x1));
        ASSERT_TRUE(font) << c.sheetWidth << " x " << c.sheetHeight;
        EXPECT_EQ(font->last, c.last) << c.sheetWidth << " x " << c.sheetHeight;
    }
}

TEST_F(FontFiles, FontFlagsKeepTheNonEffectLoadFlagsAndTheTable)
{
    struct Case {
        uint32_t loadFlags;
        bool table;
        uint32_t fontFlags;
    };
    const Case cases[] = {
        {0x21, true, 0x20},
        {0x21, false, 0x20}, // the flag comes from the load flags even without a table
        {0x01, true, 0x20}, // and from the table without the load flag
        {0x01, false, 0x0},
        {0x3FCF, false, 0x0}, // effects never enter
        {0x3FFF & ~0x10u & ~0x20u, false, 0x0},
        {0x4000, false, 0x4000},
        {0x10021, false, 0x10020},
        {0xFFFFC001, false, 0xFFFFC000},
        {0x80000000, true, 0x80000020},
    };
    // At 64 by 7 the sheet has 4 glyphs, so the 4-byte table written in the loop is just long
    // enough to be accepted.
    write_sheet(folder, "F/f", 64, 7);
    for (const Case& c : cases) {
        // The folder keeps its files between rounds, so a case without a table must delete the one
        // an earlier case left. Removing a file that is not there merely returns an error, which
        // is ignored.
        if (c.table)
            folder.write("F/f.siz", std::string(4, '\x03'));
        else
            std::remove(folder.file("F/f.siz").c_str());
        FontPtr font(GUI_OpenFont("F/f", 16, 7, c.loadFlags));
        ASSERT_TRUE(font) << std::hex << c.loadFlags;
        EXPECT_EQ(font->flags, c.fontFlags) << std::hex << c.loadFlags << " table " << c.table;
        EXPECT_EQ(font->widths != nullptr, c.table) << std::hex << c.loadFlags;
        EXPECT_EQ(font->loadFlags, c.loadFlags);
    }
}

TEST_F(FontFiles, ASheetOfMorePlanesHoldsColouredGlyphs)
{
    struct Case {
        int32_t pens, planes;
        bool coloured;
    };
    // The load flags are the same in each case, so the coloured flag can only come from the
    // sheet's depth: one plane leaves it clear, 2 or 4 planes set it.
    const Case cases[] = {{2, 1, false}, {4, 2, true}, {16, 4, true}};
    for (const Case& c : cases) {
        folder.write("F/c.img", images::WriteIlbm(sheet_picture(32, 7, c.pens), c.planes));
        FontPtr font(GUI_OpenFont("F/c", 16, 7, 0x21));
        ASSERT_TRUE(font) << c.planes;
        EXPECT_EQ(font->sheet->depth, c.planes);
        EXPECT_EQ((font->flags & GUIF_COLOURED) != 0, c.coloured) << c.planes;
    }
}

TEST_F(FontFiles, TheSheetIsReadWithTheFontSheetsBitmapWord)
{
    write_sheet(folder, "F/r", 32, 7);
    EXPECT_EQ(system.base().bitmapFlags[BMW_FONT], RBMF_OWNPALETTE);
    {
        FontPtr font(GUI_OpenFont("F/r", 16, 7, 0x21));
        ASSERT_TRUE(font);
        // Masking with both bits checks two things at once: the sheet is planar, and it has its
        // own palette.
        EXPECT_EQ(font->sheet->flags & (RBMF_CHUNKY | RBMF_OWNPALETTE), RBMF_OWNPALETTE);
        EXPECT_EQ(RBM_PaletteCount(font->sheet->palette), 2u);
    }
    // Another word reaches the reader: 8-bit chunky pens make a coloured sheet.
    system.base().bitmapFlags[BMW_FONT] = RBMF_CHUNKY | RBMF_OWNPALETTE;
    // The file is unchanged and still has one plane. The depth of 8 comes from the changed word,
    // and it is the depth in memory that makes the font coloured.
    FontPtr font(GUI_OpenFont("F/r", 16, 7, 0x21));
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->sheet->flags & RBMF_CHUNKY);
    EXPECT_EQ(font->sheet->depth, 8);
    EXPECT_TRUE(font->flags & GUIF_COLOURED);
}

TEST_F(FontFiles, AMissingSheetOpensNoFontAndAMissingTableIsNoError)
{
    EXPECT_EQ(GUI_OpenFont("F/none", 16, 7, 0x21), nullptr);
    // A width table alone does not make a font; the sheet is required.
    folder.write("F/none.siz", std::string(10, '\x04'));
    EXPECT_EQ(GUI_OpenFont("F/none", 16, 7, 0x21), nullptr);
    write_sheet(folder, "F/bare", 32, 7);
    FontPtr font(GUI_OpenFont("F/bare", 16, 7, 0x21));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->widths, nullptr);
    EXPECT_EQ(font->widthsSize, 0);
    // An empty table is no table.
    folder.write("F/bare.siz", "");
    // Opened without 0x20 in the load flags, so that bit could only come from the table. Flags of
    // 0 show that the empty file did not count as one.
    FontPtr empty(GUI_OpenFont("F/bare", 16, 7, 0x1));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->widths, nullptr);
    EXPECT_EQ(empty->flags, 0u);
}

TEST_F(FontFiles, SizesThatDoNotMatchThePictureOpenAsMissing)
{
    // A 64 by 14 sheet with 16 by 7 cells has 8 glyphs.
    write_sheet(folder, "F/m", 64, 14);
    struct Case {
        int16_t cellWidth, cellHeight;
        int32_t tableSize; // -1: no table
        bool opens;
    };
    // The table is measured against the glyphs that the cell size yields. With 16 by 14 cells
    // there are 64 / 16 = 4 in one row, so 3 bytes fail and 4 pass. Height 13 also leaves one
    // whole row, while 15 leaves none. Zero and negative sizes are refused.
    const Case cases[] = {
        {16, 7, 7, false}, // a width table shorter than the glyphs
        {16, 7, 8, true},
        {16, 7, 9, true}, // longer is fine: the entries past the glyphs are never read
        {16, 7, 1, false},
        {16, 14, 3, false},
        {16, 14, 4, true},
        {16, 15, -1, false}, // no whole row of cells
        {16, 14, -1, true},
        {16, 13, -1, true},
        {65, 7, -1, true}, // a cell wider than the sheet: one part cell a row, read clipped
        {0, 7, -1, false},
        {16, 0, -1, false},
        {-16, 7, -1, false},
    };
    for (const Case& c : cases) {
        if (c.tableSize >= 0)
            folder.write("F/m.siz", std::string(static_cast<size_t>(c.tableSize), '\x06'));
        else
            std::remove(folder.file("F/m.siz").c_str());
        GUIFont* font = GUI_OpenFont("F/m", c.cellWidth, c.cellHeight, 0x21);
        EXPECT_EQ(font != nullptr, c.opens)
            << c.cellWidth << " x " << c.cellHeight << " table " << c.tableSize;
        // Reached with null for the cases that must not open, which GUI_CloseFont accepts.
        GUI_CloseFont(font);
    }
}

TEST_F(FontFiles, ClosingGivesBackEveryBlockAndIgnoresNone)
{
    write_sheet(folder, "F/k", 64, 14);
    folder.write("F/k.siz", std::string(8, '\x02'));
    // The same sheet with a table of 3 entries for 8 glyphs. This open fails although both files
    // can be read, so whatever was loaded by then must be given back as well.
    folder.write("F/short.img", folder.read("F/k.img"));
    folder.write("F/short.siz", std::string(3, '\x02'));
    // Cached blocks would count as allocated, so the caches are emptied before each of the two
    // readings to make them comparable.
    SYS_FlushMemCaches();
    const uint64_t before = gAllocatedBytes;
    GUI_CloseFont(GUI_OpenFont("F/k", 16, 7, 0x21));
    EXPECT_EQ(GUI_OpenFont("F/short", 16, 7, 0x21), nullptr);
    EXPECT_EQ(GUI_OpenFont("F/k", 16, 15, 0x21), nullptr);
    GUI_CloseFont(nullptr);
    SYS_FlushMemCaches();
    EXPECT_EQ(gAllocatedBytes, before);
}

TEST_F(FontFiles, TheScreenResourcesOpenTheSixFontsAndFreeThem)
{
    const fonts::Face face = fonts::ParseFace("height 2\nglyph A\n##\n#.\n");
    // Names and cell sizes come from the same table that the screen resources use, while the
    // expected values further down are written out by hand, so a changed entry shows up as a
    // failure.
    for (const SystemFont& entry : kSystemFonts) {
        const fonts::FontSheet sheet = fonts::RenderFont(face, entry.cellWidth, entry.cellHeight);
        folder.write(
            std::string("F/") + entry.name + ".img", fonts::WriteSheet(sheet, fonts::SheetFormat::Raw));
        folder.write(std::string("F/") + entry.name + ".siz", fonts::WriteWidthTable(sheet));
    }
    TestScreen screen = TestScreen::Rgb565(VIDEO_DOUBLE);
    ASSERT_EQ(GUI_InitScreenResources(), 1);
    struct Case {
        GUIFont* font;
        int16_t cellWidth, cellHeight;
        uint32_t loadFlags, fontFlags;
        uint8_t widthOfA; // the face's 2 columns scaled to the cell, and its gap
    };
    // The font pointers are copied when this array is built, so it must come after
    // GUI_InitScreenResources. They are stale once the resources are freed, which is why the later
    // checks go through `entry.font`.
    const Case cases[] = {
        {gFontSmall, 16, 7, 0x21, 0x20, 8},
        {gFontHelv13, 16, 13, 0x21, 0x20, 15},
        {gFontHelv18, 16, 21, 0x21, 0x20, 15},
        {gFontOcr9_12, 16, 12, 0x21, 0x20, 14},
        {gFontBz28, 32, 28, 0x10021, 0x10020, 31},
        {gFontBz16, 16, 16, 0x10021, 0x10020, 15},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.font, nullptr);
        EXPECT_EQ(c.font->cellWidth, c.cellWidth);
        EXPECT_EQ(c.font->cellHeight, c.cellHeight);
        EXPECT_EQ(c.font->loadFlags, c.loadFlags);
        EXPECT_EQ(c.font->flags, c.fontFlags);
        EXPECT_EQ(c.font->last, 255);
        // One entry for each character from 32 to 255. The face draws only 'A', so 'B' has a width
        // of 0.
        ASSERT_EQ(c.font->widthsSize, 224);
        EXPECT_EQ(c.font->widths['A' - 32], c.widthOfA) << c.cellWidth << " x " << c.cellHeight;
        EXPECT_EQ(c.font->widths['B' - 32], 0);
    }
    EXPECT_EQ(screen.record().defaultFont, gFontSmall);
    GUI_FreeScreenResources();
    for (const SystemFont& entry : kSystemFonts)
        EXPECT_EQ(*entry.font, nullptr) << entry.name;
    EXPECT_EQ(screen.record().defaultFont, nullptr);
}

TEST_F(FontFiles, AMissingFontFailsTheScreenResources)
{
    const fonts::Face face = fonts::ParseFace("height 1\nglyph A\n#\n");
    // Every font but "Ocr9_12", the fourth.
    for (const SystemFont& entry : kSystemFonts) {
        if (std::string(entry.name) == "Ocr9_12")
            continue;
        // No width tables are written here, as a missing table is no error. The missing sheet is
        // thus the one cause of the failure.
        const fonts::FontSheet sheet = fonts::RenderFont(face, entry.cellWidth, entry.cellHeight);
        folder.write(
            std::string("F/") + entry.name + ".img", fonts::WriteSheet(sheet, fonts::SheetFormat::Ilbm));
    }
    SYS_FlushMemCaches();
    const uint64_t before = gAllocatedBytes;
    EXPECT_EQ(GUI_InitScreenResources(), 0);
    // The fonts before it stay open for the free.
    EXPECT_NE(gFontSmall, nullptr);
    EXPECT_NE(gFontHelv18, nullptr);
    EXPECT_EQ(gFontOcr9_12, nullptr);
    // The files of this font were written, yet it stays closed: opening stops at the first font
    // that fails. The caller still has to free the ones already open.
    EXPECT_EQ(gFontBz28, nullptr);
    GUI_FreeScreenResources();
    EXPECT_EQ(gFontSmall, nullptr);
    SYS_FlushMemCaches();
    EXPECT_EQ(gAllocatedBytes, before);
}

TEST_F(FontFiles, APreRenderedSheetHoldsEveryGlyphDrawnInTheLoadFlagStyle)
{
    const fonts::Face face = fonts::ParseFace("height 4\nglyph A\n###\n#.#\n###\n#.#\nglyph I\n#\n#\n#\n#\n");
    const fonts::FontSheet sheet = fonts::RenderFont(face, 8, 6);
    // A raw sheet is read into a file block, which the pre-rendered sheet must not claim.
    folder.write("F/p.img", fonts::WriteSheet(sheet, fonts::SheetFormat::Raw));
    struct Case {
        uint32_t loadFlags;
        int16_t style; // drawn with
        int32_t dx; // where the glyph lands in its pre-rendered cell
    };
    // The outline needs a pixel of room around the glyph, so the glyph moves by 1 both across and
    // down. The style expected is the load flags without the pre-rendering bit.
    const Case cases[] = {
        {GUIF_PRERENDERED | GUIS_GLYPH, GUIS_GLYPH, 0},
        {GUIF_PRERENDERED | GUIS_GLYPH | GUIS_OUTLINE, GUIS_GLYPH | GUIS_OUTLINE, 1},
    };
    for (const Case& c : cases) {
        SYS_FlushMemCaches();
        const uint64_t before = gAllocatedBytes;
        {
            // The inner block closes the font before memory is counted again, so the comparison
            // covers the pre-rendered sheet too.
            FontPtr font(GUI_OpenFont("F/p", 8, 6, c.loadFlags));
            ASSERT_TRUE(font);
            ASSERT_TRUE(font->sheet->flags & RBMF_FILEBLOCK);
            const RBM* pre = font->prerendered;
            ASSERT_NE(pre, nullptr) << std::hex << c.loadFlags;
            EXPECT_TRUE(font->flags & GUIF_PRERENDERED);
            EXPECT_EQ(font->prerenderedStyle, c.style);
            // The widest glyph is the cell width and spacing, 9 (11 with the outline): cells of 16.
            EXPECT_EQ(font->prerenderedCellWidth, 16);
            EXPECT_EQ(font->prerenderedCellHeight, 8);
            // 16 cells a row in 14 rows hold the 224 glyphs of characters 32 to 255.
            EXPECT_EQ(pre->width, 16 * 16);
            EXPECT_EQ(pre->height, 14 * 8);
            EXPECT_EQ(pre->depth, 1);
            EXPECT_EQ(
                pre->flags & (RBMF_CHUNKY | RBMF_FILEBLOCK | RBMF_SUBIMAGE | RBMF_CHAIN | RBMF_SURFACE), 0u);
            // 'A', glyph 33, is in cell (1, 2): left 16, one pixel below the cell row's top 2 * 8.
            const int32_t left = 16 + c.dx, top = 1 + 2 * 8 + c.dx;
            // Cuts out 5 by 6 pixels, starting one pixel left of and above the glyph, to check the
            // clear border along with the shape. For the outline case the window starts at (16,
            // 17). Its expected text is the same, so the pixels around the glyph stay clear there
            // too.
            std::string rows;
            for (int32_t y = top - 1; y < top + 5; ++y)
                rows += sheet_row(pre, y).substr(static_cast<size_t>(left - 1), 5) + "\n";
            EXPECT_EQ(rows, ".....\n.###.\n.#.#.\n.###.\n.#.#.\n.....\n") << std::hex << c.loadFlags;
            // 'I', glyph 41, is in cell (9, 2).
            EXPECT_EQ(sheet_row(pre, top).substr(static_cast<size_t>(9 * 16 + c.dx), 3), "#..");
        }
        SYS_FlushMemCaches();
        EXPECT_EQ(gAllocatedBytes, before) << std::hex << c.loadFlags;
    }
    // Read as chunky pens the sheet would pre-render into a chunky sheet, which is not kept.
    folder.write("F/q.img", fonts::WriteSheet(sheet, fonts::SheetFormat::Ilbm));
    // Set after the cases above, which need a planar sheet. The font still opens, but without the
    // pre-rendered sheet, and its flag is cleared in `flags` although it was asked for.
    system.base().bitmapFlags[BMW_FONT] = RBMF_CHUNKY | RBMF_OWNPALETTE;
    FontPtr chunky(GUI_OpenFont("F/q", 8, 6, GUIF_PRERENDERED | GUIS_GLYPH));
    ASSERT_TRUE(chunky);
    EXPECT_EQ(chunky->prerendered, nullptr);
    EXPECT_FALSE(chunky->flags & GUIF_PRERENDERED);
}
