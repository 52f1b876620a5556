#include "graphics2d/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics2d/bitmap.h"
#include "graphics2d/bitmap_alloc.h"
#include "graphics2d/fonts.h"
#include "graphics2d/pixel_access.h"
#include "system/services.h"
#include "tests/graphics2d/test_screen.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_system_base.h"
#include "tools/fonts/face.h"
#include "tools/fonts/font_writer.h"
#include "tools/images/ilbm_writer.h"
#include "tools/images/picture.h"

namespace {

struct FontCloser {
    void operator()(GUIFont* font) const { GUI_CloseFont(font); }
};
using FontPtr = std::unique_ptr<GUIFont, FontCloser>;

// Glyphs four rows high; in cells of 8 by 6 they stand unscaled one pixel inside their cells.
const char* kFace = "height 4\n"
                    "glyph A\n###\n#.#\n###\n#.#\n"
                    "glyph B\n##\n##\n##\n##\n"
                    "glyph I\n#\n#\n#\n#\n"
                    "glyph H\n#.#\n###\n#.#\n#.#\n"
                    "glyph i\n#\n.\n#\n#\n"
                    "glyph 0xC4\n#.#\n###\n#.#\n###\n";

constexpr int16_t kTextPen = 5;
constexpr int16_t kEffectPen = 9;

// Pens of known colours: the colour codes' colours at 1..8, greys elsewhere.
void fill_palette(RBMPalette* palette, uint32_t count)
{
    palette[0] = (palette[0] & RBMP_KINDMASK) | count << 16;
    const uint8_t colours[][3] = {{0, 0, 0}, {85, 85, 255}, {0, 255, 255}, {85, 255, 85}, {255, 0, 255},
        {255, 85, 85}, {255, 255, 255}, {255, 255, 0}};
    for (uint32_t pen = 0; pen < count; ++pen) {
        uint32_t* entry = RBM_PaletteEntry(palette, pen);
        const bool coloured = pen >= 1 && pen <= 8;
        for (int c = 0; c < 3; ++c)
            entry[c] = (coloured ? colours[pen - 1][c] : static_cast<uint8_t>(16 + pen)) * 0x01010101u;
    }
}

// A cleared target of the format (8, 16, 24, 32 bits, or 0 for four planes) with a palette of its own.
BitmapPtr make_target(int format, int16_t width, int16_t height)
{
    BitmapPtr bitmap(format == 0 ? RBM_AllocBitmap(width, height, 4, RBMF_OWNPALETTE)
                                 : RBM_AllocBitmap(width, height, static_cast<int16_t>(format),
                                     RBMF_CHUNKY | (format == 8 ? RBMF_OWNPALETTE : 0)));
    fill_palette(bitmap->palette, format == 0 ? 16 : 256);
    return bitmap;
}

// The value of a pixel: the pen of 8-bit and planar pixels, the bytes of the others.
uint32_t pixel_at(const RBM* bitmap, int32_t x, int32_t y)
{
    if (!RBM_IsChunky(bitmap)) {
        uint32_t pen = 0;
        for (int k = 0; k < bitmap->depth; ++k)
            if (RBM_Row(bitmap, y)[k * bitmap->planeOffset + x / 8] & (0x80 >> (x % 8)))
                pen |= 1u << k;
        return pen;
    }
    const uint8_t* p = RBM_Row(bitmap, y) + x * bitmap->bytesPerPixel;
    uint32_t value = 0;
    std::memcpy(&value, p, bitmap->bytesPerPixel == 4 ? 3 : static_cast<size_t>(bitmap->bytesPerPixel));
    return value;
}

uint32_t pen_value(const RBM* bitmap, int16_t pen)
{
    switch (RBM_GetBlitKind(bitmap, nullptr)) {
    case 5:
        return RBM_PenToPixel16(bitmap, pen);
    case 10:
    case 24:
        return RBM_PenToPixel24(bitmap, pen) & 0xFFFFFF;
    default:
        return static_cast<uint32_t>(pen);
    }
}

// Rows of the rectangle: '#' the text pen, 'o' the effect pen, '.' untouched (0), '?' anything else.
std::string ink(
    const RBM* bitmap, int32_t x, int32_t y, int32_t width, int32_t height, int16_t textPen = kTextPen)
{
    const uint32_t text = pen_value(bitmap, textPen), effect = pen_value(bitmap, kEffectPen);
    std::string rows;
    for (int32_t r = y; r < y + height; ++r) {
        for (int32_t c = x; c < x + width; ++c) {
            const uint32_t v = pixel_at(bitmap, c, r);
            rows += v == 0 ? '.' : v == text ? '#' : v == effect ? 'o' : '?';
        }
        rows += '\n';
    }
    return rows;
}

std::string lines_of(const std::string& text, const std::vector<TextLine>& lines)
{
    std::string out;
    for (const TextLine& line : lines)
        out += "[" + text.substr(static_cast<size_t>(line.start), static_cast<size_t>(line.length)) + "]";
    return out;
}

class Text : public testing::Test {
protected:
    void SetUp() override { R3D_SetDefaultFormats(); }

    // The face in cells of 8 by 6, with the width table when `proportional`.
    FontPtr open(bool proportional, uint32_t loadFlags, int16_t cellWidth = 8, int16_t cellHeight = 6)
    {
        const fonts::FontSheet sheet = fonts::RenderFont(fonts::ParseFace(kFace), cellWidth, cellHeight);
        folder.write("F/t.img", fonts::WriteSheet(sheet, fonts::SheetFormat::Ilbm));
        if (proportional)
            folder.write("F/t.siz", fonts::WriteWidthTable(sheet));
        else
            std::remove(folder.file("F/t.siz").c_str());
        FontPtr font(GUI_OpenFont("F/t", cellWidth, cellHeight, loadFlags));
        EXPECT_TRUE(font);
        if (font)
            font->effectPen = kEffectPen;
        return font;
    }

    std::string wrap(const GUIFont* font, const std::string& text, int32_t width, uint32_t style = GUIS_GLYPH)
    {
        std::vector<TextLine> lines(kWrapLinesMax);
        const int32_t count = GUI_BreakLines(
            font, text.c_str(), static_cast<int32_t>(text.size()), width, style, lines.data());
        lines.resize(static_cast<size_t>(count));
        return lines_of(text, lines);
    }

    TempFolder folder {true};
    TestSystemBase system;
};

const std::string kEsc(1, static_cast<char>(kTextEscape));

} // namespace

TEST_F(Text, LengthSumsSpacingAndAdvanceAndAddsTheDxExtent)
{
    FontPtr fixed = open(false, GUIS_GLYPH);
    FontPtr proportional = open(true, GUIS_GLYPH | GUIS_PROPORTIONAL);
    struct Case {
        const GUIFont* font;
        std::string text;
        uint32_t style;
        int32_t length;
    };
    const Case cases[] = {
        {fixed.get(), "ABCD", GUIS_GLYPH, 36}, // cell width 8 and spacing 1
        {fixed.get(), "ABCD", GUIS_GLYPH | GUIS_OUTLINE, 38}, {fixed.get(), "", GUIS_GLYPH, 0},
        {fixed.get(), "", GUIS_GLYPH | GUIS_OUTLINE, 2},
        {fixed.get(), "ABCD", GUIS_GLYPH | GUIS_SHADOW_UP, 36}, // no dx
        {fixed.get(), "ABCD", GUIS_GLYPH | GUIS_SHADOW_RIGHT, 38},
        {fixed.get(), "ABCD", GUIS_GLYPH | GUIS_SHADOW_UPLEFT, 38},
        {fixed.get(), "ABCD", GUIS_GLYPH | GUIS_BOLD | GUIS_OUTLINE | GUIS_SHADOW_RIGHT, 39},
        {fixed.get(), kEsc + "RHi", GUIS_GLYPH, 18}, // as wide as "Hi"
        {fixed.get(), "A" + kEsc, GUIS_GLYPH, 9},
        {fixed.get(), "\x1f", GUIS_GLYPH, 0}, // below the first character
        {fixed.get(), " ", GUIS_GLYPH, 9},
        {fixed.get(), "\xfe", GUIS_GLYPH, 9}, // the last character with a glyph
        {fixed.get(), "\xff", GUIS_GLYPH, 0},
        // Proportional widths from the table (the font flags hold the bit), 0 for glyphs the face lacks.
        {proportional.get(), "AIB", GUIS_GLYPH, (1 + 3) + (1 + 1) + (1 + 2)},
        {proportional.get(), "AZ", GUIS_GLYPH, (1 + 3) + (1 + 0)},
        {proportional.get(), "AIB", GUIS_GLYPH | GUIS_NARROW, 4 + 2 + 3}, // narrow copies, same advance
    };
    for (const Case& c : cases)
        EXPECT_EQ(GUI_TextLength(c.font, c.text.c_str(), c.style), c.length)
            << "\"" << c.text << "\" style 0x" << std::hex << c.style;
}

TEST_F(Text, StylesMakeTheirEffectListInTableOrder)
{
    FontPtr font = open(false, GUIS_GLYPH);
    struct Case {
        uint32_t style;
        int16_t count, split, minDx, maxDx, minDy, maxDy;
        int32_t lineHeight;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 0, 6},
        {GUIS_GLYPH, 1, 0, 0, 0, 0, 0, 6},
        {GUIS_GLYPH | GUIS_OUTLINE, 9, 8, -1, 1, -1, 1, 8},
        {GUIS_GLYPH | GUIS_SHADOW_UP, 2, 1, 0, 0, -2, 0, 8},
        {GUIS_GLYPH | GUIS_SHADOW_DOWNRIGHT, 4, 3, 0, 2, 0, 2, 8},
        {GUIS_GLYPH | GUIS_BOLD, 2, 0, 0, 1, 0, 0, 6},
        {GUIS_OUTLINE, 8, 8, -1, 1, -1, 1, 8},
        {kStyleKeyMask, 26, 24, -2, 2, -2, 2, 10},
        // Bits outside the key choose nothing.
        {GUIS_PROPORTIONAL | GUIS_NARROW | GUIF_PRERENDERED | GUIF_COLOURED | 0x8, 0, 0, 0, 0, 0, 0, 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GUI_SetTextStyle(font.get(), c.style), c.lineHeight) << std::hex << c.style;
        const TextEffects& list = gTextEffects;
        EXPECT_EQ(list.count, c.count) << std::hex << c.style;
        EXPECT_EQ(list.split, c.split) << std::hex << c.style;
        EXPECT_EQ(list.minDx, c.minDx) << std::hex << c.style;
        EXPECT_EQ(list.maxDx, c.maxDx) << std::hex << c.style;
        EXPECT_EQ(list.minDy, c.minDy) << std::hex << c.style;
        EXPECT_EQ(list.maxDy, c.maxDy) << std::hex << c.style;
        EXPECT_EQ(list.key, c.style & kStyleKeyMask & ~0x8u) << std::hex << c.style;
    }
    // Every effect in the table's order: outline, the shadows clockwise from up, glyph, bold.
    GUI_SetTextStyle(font.get(), kStyleKeyMask);
    const std::vector<std::pair<int, int>> order = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1},
        {-1, 0}, {-1, -1}, {0, -2}, {2, -2}, {1, -2}, {2, -1}, {2, 0}, {2, 2}, {1, 2}, {2, 1}, {0, 2},
        {-2, 2}, {-1, 2}, {-2, 1}, {-2, 0}, {-2, -2}, {-1, -2}, {-2, -1}, {0, 0}, {1, 0}};
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(gTextEffects.offsets[i].dx, order[i].first) << i;
        EXPECT_EQ(gTextEffects.offsets[i].dy, order[i].second) << i;
    }
}

TEST_F(Text, TheEffectListIsMadeAgainOnlyForAnotherKey)
{
    FontPtr font = open(false, GUIS_GLYPH);
    GUI_SetTextStyle(font.get(), GUIS_GLYPH | GUIS_OUTLINE);
    gTextEffects.offsets[0] = {7, 7}; // a mark the next list would not have
    GUI_SetTextStyle(font.get(), GUIS_GLYPH | GUIS_OUTLINE | GUIS_PROPORTIONAL | GUIS_NARROW);
    EXPECT_EQ(gTextEffects.offsets[0].dx, 7);
    GUI_SetTextStyle(font.get(), GUIS_GLYPH | GUIS_BOLD);
    GUI_SetTextStyle(font.get(), GUIS_GLYPH | GUIS_OUTLINE);
    EXPECT_EQ(gTextEffects.offsets[0].dx, 0);
    EXPECT_EQ(gTextEffects.offsets[0].dy, -1);
}

TEST_F(Text, GlyphsAreDrawnIntoBitmapsOfEveryFormat)
{
    FontPtr font = open(false, GUIS_GLYPH);
    const std::string a = "###.....\n"
                          "#.#.....\n"
                          "###.....\n"
                          "#.#.....\n"
                          "........\n";
    for (int format : {8, 16, 24, 32, 0}) {
        BitmapPtr bitmap = make_target(format, 24, 10);
        const int32_t next = GUI_DrawText(font.get(), bitmap.get(), "AB", 3, 2, 100, kTextPen, GUIS_GLYPH);
        EXPECT_EQ(next, 3 + 9 + 9) << format;
        EXPECT_EQ(ink(bitmap.get(), 3, 2, 8, 5), a) << "format " << format;
        EXPECT_EQ(ink(bitmap.get(), 12, 2, 3, 4), "##.\n##.\n##.\n##.\n") << "format " << format;
        // Nothing else is touched.
        EXPECT_EQ(ink(bitmap.get(), 0, 0, 24, 2), std::string(24, '.') + "\n" + std::string(24, '.') + "\n");
        EXPECT_EQ(ink(bitmap.get(), 0, 2, 3, 8), "...\n...\n...\n...\n...\n...\n...\n...\n");
    }
}

TEST_F(Text, ShadowsAndOutlinesGoInTheEffectPenAndTheGlyphOverThem)
{
    FontPtr font = open(false, GUIS_GLYPH);
    struct Case {
        const char* what;
        uint32_t style;
        std::string rows; // the 6 by 8 rectangle at the drawing point
    };
    const Case cases[] = {
        // The shadow stays at row y, the glyph moves down to y + 2.
        {"shadow up", GUIS_GLYPH | GUIS_SHADOW_UP,
            "ooo...\n"
            "o.o...\n"
            "###...\n"
            "#.#...\n"
            "###...\n"
            "#.#...\n"
            "......\n"
            "......\n"},
        {"outline", GUIS_GLYPH | GUIS_OUTLINE,
            "ooooo.\n"
            "o###o.\n"
            "o#o#o.\n"
            "o###o.\n"
            "o#o#o.\n"
            "ooooo.\n"
            "......\n"
            "......\n"},
        {"bold", GUIS_GLYPH | GUIS_BOLD,
            "####..\n"
            "####..\n"
            "####..\n"
            "####..\n"
            "......\n"
            "......\n"
            "......\n"
            "......\n"},
        {"shadow down-right", GUIS_GLYPH | GUIS_SHADOW_DOWNRIGHT,
            "###...\n"
            "#.#oo.\n"
            "###oo.\n"
            "#o#oo.\n"
            ".oooo.\n"
            ".oooo.\n"
            "......\n"
            "......\n"},
        {"shadow only, no glyph", GUIS_SHADOW_RIGHT,
            "..ooo.\n"
            "..o.o.\n"
            "..ooo.\n"
            "..o.o.\n"
            "......\n"
            "......\n"
            "......\n"
            "......\n"},
    };
    for (const Case& c : cases) {
        BitmapPtr bitmap = make_target(8, 16, 10);
        GUI_DrawText(font.get(), bitmap.get(), "A", 1, 1, 100, kTextPen, c.style);
        EXPECT_EQ(ink(bitmap.get(), 1, 1, 6, 8), c.rows) << c.what;
    }
}

TEST_F(Text, ColourCodesChooseTheNearestPenAndTakeNoRoom)
{
    FontPtr font = open(false, GUIS_GLYPH);
    struct Case {
        char code;
        int16_t pen; // of "I" after the code; the palette holds the codes' colours at pens 1 to 8
    };
    const Case cases[] = {
        {'0', 1}, // black: pen 1 is the first exact match (pen 0 is black as well, but drawn as nothing)
        {'B', 2}, {'C', 3}, {'G', 4}, {'M', 5}, {'R', 6}, {'W', 7}, {'Y', 8},
        {'X', 12}, // back to the caller's pen
        {'Q', 5}, // any other code leaves the pen as it is
    };
    for (const Case& c : cases) {
        BitmapPtr bitmap = make_target(8, 40, 8);
        // Pen 0 of the palette is not black here, so that black finds pen 1.
        RBM_PaletteEntry(bitmap->palette, 0)[0] = 0x40404040;
        const std::string text = kEsc + "M" + "I" + kEsc + c.code + "I";
        const int32_t next = GUI_DrawText(font.get(), bitmap.get(), text.c_str(), 0, 0, 100, 12, GUIS_GLYPH);
        EXPECT_EQ(next, 18) << c.code;
        EXPECT_EQ(pixel_at(bitmap.get(), 0, 0), 5u) << "magenta before " << c.code;
        EXPECT_EQ(pixel_at(bitmap.get(), 9, 0), static_cast<uint32_t>(c.pen)) << c.code;
    }
}

TEST_F(Text, ColourCodesSearchTheScreensPaletteForABitmapWithoutOne)
{
    FontPtr font = open(false, GUIS_GLYPH);
    TestScreen screen(8, {0, 8}, {0, 8}, {0, 8});
    fill_palette(screen.visible()->palette, 256);
    BitmapPtr view(RBM_AllocBitmap(16, 8, 8, RBMF_CHUNKY | RBMF_VIEW));
    GUI_DrawText(font.get(), view.get(), (kEsc + "RI").c_str(), 0, 0, 100, 12, GUIS_GLYPH);
    EXPECT_EQ(RBM_Row(view.get(), 0)[0], 6);
    // The effect pass reads no codes: the outline keeps the effect pen.
    BitmapPtr bitmap = make_target(8, 16, 8);
    GUI_DrawText(font.get(), bitmap.get(), (kEsc + "RI").c_str(), 0, 0, 100, 12, GUIS_GLYPH | GUIS_OUTLINE);
    EXPECT_EQ(ink(bitmap.get(), 0, 0, 4, 6, 6), "ooo.\no#o.\no#o.\no#o.\no#o.\nooo.\n");
}

TEST_F(Text, AGlyphThatWouldPassTheRightLimitEndsTheText)
{
    FontPtr fixed = open(false, GUIS_GLYPH);
    FontPtr proportional = open(true, GUIS_GLYPH | GUIS_PROPORTIONAL);
    struct Case {
        const GUIFont* font;
        const char* text;
        int16_t limit;
        int32_t next;
        int32_t lastInkColumn; // -1: nothing drawn
    };
    const Case cases[] = {
        {fixed.get(), "AAA", 26, 18, 11},
        {fixed.get(), "AAA", 27, 27, 20},
        {fixed.get(), "AAA", 28, 27, 20},
        {fixed.get(), "AAA", 8, 0, -1},
        {fixed.get(), "AAA", 9, 9, 2},
        // A narrower glyph after the one that does not fit is not drawn either.
        {proportional.get(), "AAI", 7, 4, 2},
        {proportional.get(), "AAI", 8, 8, 6},
        {proportional.get(), "AAI", 9, 8, 6},
        {proportional.get(), "AAI", 10, 10, 8},
    };
    for (const Case& c : cases) {
        BitmapPtr bitmap = make_target(8, 40, 6);
        EXPECT_EQ(GUI_DrawText(c.font, bitmap.get(), c.text, 0, 0, c.limit, kTextPen, GUIS_GLYPH), c.next)
            << c.text << " limit " << c.limit;
        int32_t last = -1;
        for (int32_t x = 0; x < 40; ++x)
            if (pixel_at(bitmap.get(), x, 0))
                last = x;
        EXPECT_EQ(last, c.lastInkColumn) << c.text << " limit " << c.limit;
    }
}

TEST_F(Text, CharactersTheFontLacksAreSkippedAndCharactersAreUnsigned)
{
    FontPtr fixed = open(false, GUIS_GLYPH);
    FontPtr proportional = open(true, GUIS_GLYPH | GUIS_PROPORTIONAL);
    BitmapPtr bitmap = make_target(8, 48, 6);
    // 31 is below the first character and 255 past the last; 0xC4 has a glyph.
    EXPECT_EQ(GUI_DrawText(fixed.get(), bitmap.get(), "\x1f\xc4\xffI", 0, 0, 100, kTextPen, GUIS_GLYPH), 18);
    EXPECT_EQ(ink(bitmap.get(), 0, 0, 12, 4), "#.#......#..\n###......#..\n#.#......#..\n###......#..\n");
    // A glyph of advance width 0 ('Z' is not in the face) is skipped in drawing as well.
    BitmapPtr other = make_target(8, 48, 6);
    EXPECT_EQ(GUI_DrawText(proportional.get(), other.get(), "IZI", 0, 0, 100, kTextPen, GUIS_GLYPH), 4);
    EXPECT_EQ(ink(other.get(), 0, 0, 5, 1), "#.#..\n");
}

TEST_F(Text, GlyphsLeavingTheBitmapAreClippedToIt)
{
    FontPtr font = open(false, GUIS_GLYPH);
    struct Case {
        int16_t x, y; // the outline puts the glyph at (x + 1, y + 1)
        std::string rows; // the whole 5 by 4 bitmap
    };
    const Case cases[] = {
        {-1, -1, "###..\n#.#..\n###..\n#.#..\n"},
        {-2, -2, ".#...\n##...\n.#...\n.....\n"},
        {-3, -1, "#....\n#....\n#....\n#....\n"},
        {-4, -1, ".....\n.....\n.....\n.....\n"},
        {2, 1, ".....\n.....\n...##\n...#.\n"},
        {3, 2, ".....\n.....\n.....\n....#\n"},
        {4, -1, ".....\n.....\n.....\n.....\n"},
        {-1, -5, ".....\n.....\n.....\n.....\n"},
        {-30000, 30000, ".....\n.....\n.....\n.....\n"},
    };
    for (int format : {8, 16, 24, 32, 0}) {
        for (const Case& c : cases) {
            BitmapPtr bitmap = make_target(format, 5, 4);
            GUI_DrawText(font.get(), bitmap.get(), "A", c.x, c.y, 32000, kTextPen, GUIS_GLYPH | GUIS_OUTLINE);
            // Outline pixels are there too; only where the text pen is counts here.
            std::string rows = ink(bitmap.get(), 0, 0, 5, 4);
            for (char& ch : rows)
                if (ch == 'o')
                    ch = '.';
            EXPECT_EQ(rows, c.rows) << "format " << format << " at " << c.x << "," << c.y;
            // The row padding past the width stays as it was.
            if (format != 0) {
                for (int32_t y = 0; y < 4; ++y)
                    for (int32_t b = 5 * bitmap->bytesPerPixel; b < bitmap->rowBytes; ++b)
                        EXPECT_EQ(RBM_Row(bitmap.get(), y)[b], 0) << format << " at " << c.x << "," << c.y;
            }
        }
    }
}

TEST_F(Text, GlyphReadsStopAtTheSheet)
{
    // A sheet 20 pixels wide of cells 8 by 6: three glyphs a row, the third a part cell of 4 pixels; its
    // width table claims 200 pixels for that glyph.
    images::Picture picture;
    picture.width = 20;
    picture.height = 6;
    picture.palette = {{0, 0, 0}, {255, 255, 255}};
    picture.pens.assign(120, 1);
    picture.pixels.assign(120, picture.palette[1]);
    fonts::FontSheet sheet;
    sheet.picture = picture;
    folder.write("F/p.img", fonts::WriteSheet(sheet, fonts::SheetFormat::Raw));
    folder.write("F/p.siz", std::string("\x08\x08\xc8", 3));
    FontPtr font(GUI_OpenFont("F/p", 8, 6, GUIS_GLYPH | GUIS_PROPORTIONAL));
    ASSERT_TRUE(font);
    ASSERT_EQ(font->last, 35);
    BitmapPtr bitmap = make_target(8, 300, 6);
    EXPECT_EQ(GUI_DrawText(font.get(), bitmap.get(), "\"", 0, 0, 32000, kTextPen, GUIS_GLYPH), 201);
    // Glyph 2 starts at sheet column 17: three columns are left of the sheet.
    EXPECT_EQ(ink(bitmap.get(), 0, 0, 6, 1), "###...\n");
    for (int32_t x = 3; x < 300; ++x)
        ASSERT_EQ(pixel_at(bitmap.get(), x, 2), 0u) << x;
}

TEST_F(Text, WrapBreaksAtBlanksAndForcedBreaks)
{
    FontPtr font = open(false, GUIS_GLYPH); // 9 pixels a character
    struct Case {
        std::string text;
        int32_t width;
        std::string lines;
    };
    const Case cases[] = {
        {"AB CD EF GH", 40, "[AB][CD][EF][GH]"},
        {"HELLO WORLD#NEXT", 60, "[HELLO][WORLD][NEXT]"},
        {"ABCDEFGH", 40, "[ABCD][EFGH]"},
        // A line fits while it is narrower than the width.
        {"AB CD", 45, "[AB][CD]"},
        {"AB CD", 46, "[AB CD]"},
        {"AB CD", 44, "[AB][CD]"},
        {"AB", 18, "[A][B]"},
        {"AB", 19, "[AB]"},
        {"A\nB", 100, "[A][B]"},
        {"A#B", 100, "[A][B]"},
        {"A\n\nB\n", 100, "[A][][B][]"},
        {"", 100, "[]"},
        // A word wider than the line gets lines of its own, and the words after it go on.
        {"AB CDEFGHIJ", 40, "[AB][CDEF][GHIJ]"},
        {"ABCDEF GH", 40, "[ABCD][EF][GH]"},
        // Below one character every line still keeps one.
        {"ABC", 10, "[A][B][C]"},
        {"ABC", 9, "[A][B][C]"},
        {"ABC", 0, "[A][B][C]"},
        {"AB C", 5, "[A][B][C]"},
        {" A", 5, "[][A]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wrap(font.get(), c.text, c.width), c.lines) << "\"" << c.text << "\" at " << c.width;
}

TEST_F(Text, WrapMeasuresWithTheStyle)
{
    FontPtr font = open(false, GUIS_GLYPH);
    // With an outline "AB CD" is 47 wide and "AB" 20.
    EXPECT_EQ(wrap(font.get(), "AB CD", 47, GUIS_GLYPH | GUIS_OUTLINE), "[AB][CD]");
    EXPECT_EQ(wrap(font.get(), "AB CD", 48, GUIS_GLYPH | GUIS_OUTLINE), "[AB CD]");
    EXPECT_EQ(wrap(font.get(), "AB", 20, GUIS_GLYPH | GUIS_OUTLINE), "[A][B]");
    EXPECT_EQ(wrap(font.get(), kEsc + "RAB", 19), "[" + kEsc + "RAB]");
}

TEST_F(Text, WrapKeepsAtMostAHundredLines)
{
    FontPtr font = open(false, GUIS_GLYPH);
    struct Case {
        int32_t lines, kept;
    };
    const Case cases[] = {{99, 99}, {100, 100}, {101, 100}, {150, 100}};
    for (const Case& c : cases) {
        std::string text;
        for (int32_t i = 0; i < c.lines; ++i)
            text += (i ? "\n" : "") + std::string(1, static_cast<char>('A' + i % 8));
        std::vector<TextLine> lines(kWrapLinesMax);
        EXPECT_EQ(GUI_BreakLines(font.get(), text.c_str(), static_cast<int32_t>(text.size()), 100, GUIS_GLYPH,
                      lines.data()),
            c.kept)
            << c.lines;
        EXPECT_EQ(GUI_WrapText(font.get(), text.c_str(), 100, GUIS_GLYPH, 0), 6 * c.kept) << c.lines;
    }
}

TEST_F(Text, WrappedHeightIsLineHeightAndGapTimesLines)
{
    FontPtr font = open(false, GUIS_GLYPH);
    struct Case {
        const char* text;
        uint32_t style;
        int16_t gap;
        int32_t height;
    };
    const Case cases[] = {
        {"AB CD EF GH", GUIS_GLYPH, 0, 4 * 6},
        {"AB CD EF GH", GUIS_GLYPH, 3, 4 * 9},
        {"AB CD EF GH", GUIS_GLYPH | GUIS_SHADOW_DOWN, 1, 4 * 9},
        {"AB", GUIS_GLYPH, -6, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GUI_WrapText(font.get(), c.text, 40, c.style, c.gap), c.height)
            << c.text << " gap " << c.gap;
}

TEST_F(Text, BlocksAreDrawnWithEveryLineCentred)
{
    FontPtr font = open(true, GUIS_GLYPH | GUIS_PROPORTIONAL);
    BitmapPtr bitmap = make_target(8, 40, 30);
    // Proportional: "AAA" is 12 wide, "I" 2; at width 14 they wrap apart. Centre 20: the lines start at
    // 20 - 12 / 2 = 14 and 20 - 2 / 2 = 19, one line height (6) and the gap (2) apart.
    EXPECT_EQ(
        GUI_DrawTextBlockCentred(font.get(), bitmap.get(), "AAA I", 20, 3, 14, kTextPen, GUIS_GLYPH, 2), 2);
    EXPECT_EQ(ink(bitmap.get(), 12, 3, 14, 4),
        "..###.###.###.\n"
        "..#.#.#.#.#.#.\n"
        "..###.###.###.\n"
        "..#.#.#.#.#.#.\n");
    EXPECT_EQ(ink(bitmap.get(), 18, 11, 3, 5), ".#.\n.#.\n.#.\n.#.\n...\n");
    // The right limit is centre + width / 2 = 21: a line of one glyph wider than the width (kept, as
    // every line keeps a character) would end past it and is cut; the next line's narrower glyph ends
    // right at it.
    BitmapPtr cut = make_target(8, 40, 12);
    EXPECT_EQ(GUI_DrawTextBlockCentred(font.get(), cut.get(), "AI", 20, 0, 3, kTextPen, GUIS_GLYPH, 0), 2);
    EXPECT_EQ(ink(cut.get(), 0, 0, 40, 1), std::string(40, '.') + "\n");
    EXPECT_EQ(ink(cut.get(), 16, 6, 6, 1), "...#..\n");
}

TEST_F(Text, ColouredSheetsAreCopiedOnceWithTheirOwnPensAndPenZeroLeftOut)
{
    // Four pens in two planes; the glyph of 'A' (cell 1, 2 of cells 8 by 6) holds pens 2 and 3.
    images::Picture picture;
    picture.width = 128;
    picture.height = 84;
    picture.palette = {{0, 0, 0}, {90, 90, 90}, {200, 0, 0}, {0, 200, 0}};
    picture.pens.assign(128 * 84, 0);
    picture.pens[13 * 128 + 9] = 2;
    picture.pens[13 * 128 + 10] = 3;
    picture.pens[14 * 128 + 9] = 3;
    for (uint8_t pen : picture.pens)
        picture.pixels.push_back(picture.palette[pen]);
    folder.write("F/c.img", images::WriteIlbm(picture, 2));
    // Read as 8-bit pens, the sheet is chunky and the keyed copy moves its pens.
    system.base().bitmapFlags[BMW_FONT] = RBMF_CHUNKY | RBMF_OWNPALETTE;
    FontPtr font(GUI_OpenFont("F/c", 8, 6, GUIS_GLYPH));
    ASSERT_TRUE(font);
    ASSERT_TRUE(font->flags & GUIF_COLOURED);
    for (uint32_t style : {GUIS_GLYPH, GUIS_GLYPH | GUIS_OUTLINE, GUIS_SHADOW_RIGHT}) {
        BitmapPtr bitmap = make_target(8, 16, 8);
        for (int32_t y = 0; y < 8; ++y)
            std::memset(RBM_Row(bitmap.get(), y), 7, 16);
        const int32_t shift = style & GUIS_OUTLINE ? 1 : 0;
        EXPECT_EQ(GUI_DrawText(font.get(), bitmap.get(), "A", 0, 0, 100, kTextPen, style), shift + 9);
        std::string rows;
        for (int32_t y = 0; y < 4; ++y) {
            for (int32_t x = 0; x < 5; ++x)
                rows += static_cast<char>('0' + RBM_Row(bitmap.get(), y)[x]);
            rows += '\n';
        }
        EXPECT_EQ(rows, shift ? "77777\n72377\n73777\n77777\n" : "23777\n37777\n77777\n77777\n")
            << std::hex << style;
    }
    // Read as planes (the font sheets' own word), a coloured sheet has no keyed copy and draws nothing.
    system.base().bitmapFlags[BMW_FONT] = RBMF_OWNPALETTE;
    FontPtr planar(GUI_OpenFont("F/c", 8, 6, GUIS_GLYPH));
    ASSERT_TRUE(planar);
    ASSERT_TRUE(planar->flags & GUIF_COLOURED);
    BitmapPtr bitmap = make_target(8, 16, 8);
    EXPECT_EQ(GUI_DrawText(planar.get(), bitmap.get(), "A", 0, 0, 100, kTextPen, GUIS_GLYPH), 9);
    std::string blank;
    for (int32_t y = 0; y < 8; ++y)
        blank += std::string(16, '.') + "\n";
    EXPECT_EQ(ink(bitmap.get(), 0, 0, 16, 8), blank);
}

TEST_F(Text, ATextBlockDrawsItsLinesLeftAlignedDownToTheBitmapsFoot)
{
    FontPtr font = open(false, GUIS_GLYPH); // 9 pixels a character, lines 6 high
    struct Case {
        int16_t height;
        int32_t drawnLines; // lines whose foot stays inside the bitmap
    };
    const Case cases[] = {{11, 1}, {12, 2}, {13, 2}, {24, 4}};
    for (const Case& c : cases) {
        BitmapPtr bitmap(RBM_AllocBitmap(40, c.height, 8, RBMF_CHUNKY | RBMF_NOMASK));
        std::memset(bitmap->pixels, 0, RBM_PixelBytes(bitmap.get()));
        EXPECT_EQ(GUI_DrawTextBlock(font.get(), bitmap.get(), "AB HI BA IH", 2, 0, 26, 7, GUIS_GLYPH), 4)
            << "the count includes the lines left out";
        for (int32_t line = 0; line < 4; ++line) {
            bool inked = false;
            for (int32_t r = line * 6; r < std::min<int32_t>(line * 6 + 6, c.height); ++r)
                for (int32_t x = 0; x < 40; ++x)
                    inked = inked || pixel_at(bitmap.get(), x, r) != 0;
            EXPECT_EQ(inked, line < c.drawnLines) << "height " << c.height << " line " << line;
        }
        bool leftOfLeft = false;
        for (int32_t r = 0; r < c.height; ++r)
            leftOfLeft = leftOfLeft || pixel_at(bitmap.get(), 0, r) || pixel_at(bitmap.get(), 1, r);
        EXPECT_FALSE(leftOfLeft) << "drawn from the left column";
    }
    BitmapPtr small(RBM_AllocBitmap(8, 8, 8, RBMF_CHUNKY | RBMF_NOMASK));
    std::string many;
    for (int i = 0; i < 150; ++i)
        many += "A#";
    EXPECT_EQ(GUI_DrawTextBlock(font.get(), small.get(), many.c_str(), 0, 0, 8, 7, GUIS_GLYPH), 100);
    EXPECT_EQ(GUI_DrawTextBlock(font.get(), small.get(), "ABC", 5, 0, 5, 7, GUIS_GLYPH), 3)
        << "right at left: a character a line";
}
