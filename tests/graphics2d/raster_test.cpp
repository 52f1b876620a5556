/*
 * Draws lines, turns pens into pixel values and copies rectangles between bitmaps, then compares
 * the bytes left in the pixel memory with hand-made expectations. Most tests prepare palette, pen
 * table or pixels directly in the bitmap, make one call and read the rows back. Where a bitmap is
 * a view, the colours are set on the visible bitmap of a TestScreen instead, which must stay alive
 * during the call. Bytes that must not change are checked too, against a fill value or a copy
 * taken before.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "graphics2d/bitmap.h"
#include "graphics2d/bitmap_alloc.h"
#include "graphics2d/blit_rect.h"
#include "graphics2d/pixel_access.h"
#include "tests/graphics2d/test_screen.h"

namespace {

// Works on 8-bit bitmaps, one byte a pixel. Pen 0 counts as not drawn, so a line to be found here
// needs another pen on a bitmap that starts at 0. The set drops the order of drawing, so both
// directions of a line can be compared.
std::set<std::pair<int, int>> set_pixels(const RBM* bitmap)
{
    std::set<std::pair<int, int>> points;
    for (int y = 0; y < bitmap->height; ++y)
        for (int x = 0; x < bitmap->width; ++x)
            if (RBM_Row(bitmap, y)[x])
                points.insert({x, y});
    return points;
}

} // namespace

TEST(Lines, PlotTheBresenhamPointsAndClipPixelByPixel)
{
    struct Case {
        int16_t x0, y0, x1, y1;
        std::set<std::pair<int, int>> points;
    };
    // A height halfway between two rows goes to the smaller y: from 0,0 to 4,2 it is 0.5 at x = 1
    // and 1.5 at x = 3, drawn at 0 and 1, from either end. From -3,1 to 3,4 the height at x = 0 is
    // 2.5, drawn at 2, and the three points left of the bitmap are dropped.
    const Case cases[] = {
        {0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
        {4, 2, 0, 0, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
        {5, 0, 0, 2, {{4, 0}, {5, 0}, {2, 1}, {3, 1}, {0, 2}, {1, 2}}},
        {2, 2, 2, 2, {{2, 2}}},
        {-3, 1, 3, 4, {{0, 2}, {1, 3}, {2, 3}, {3, 4}}},
        {20, -5, 30, -1, {}},
        {15, 0, 15, 11,
            {{15, 0}, {15, 1}, {15, 2}, {15, 3}, {15, 4}, {15, 5}, {15, 6}, {15, 7}, {15, 8}, {15, 9},
                {15, 10}, {15, 11}}},
    };
    for (const Case& c : cases) {
        // A new bitmap for each case, or the points of earlier lines would be found again.
        BitmapPtr bitmap(RBM_AllocBitmap(16, 12, 8, RBMF_CHUNKY));
        RBM_DrawLine8(bitmap.get(), c.x0, c.y0, c.x1, c.y1, 7);
        EXPECT_EQ(set_pixels(bitmap.get()), c.points) << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1;
    }
}

TEST(Lines, DrawThePenValueInEachDepth)
{
    // Without a screen: 5-6-5 and blue, green, red in bytes 0, 1, 2; no pen table, so from the palette.
    BitmapPtr b16(RBM_AllocBitmap(8, 4, 16, RBMF_CHUNKY));
    RBMPalette* palette = b16->palette;
    // The number of pens sits from bit 16 up, with the kind bits below kept. Pen 3 needs a count
    // of at least 4, as a pen beyond the count gives 0.
    palette[0] = (palette[0] & RBMP_KINDMASK) | (4u << 16);
    uint32_t* pen3 = RBM_PaletteEntry(palette, 3);
    pen3[0] = 0xFFFFFFFF; // red
    pen3[1] = 0;
    pen3[2] = 0x80808080;
    RBM_DrawLine16(b16.get(), 0, 1, 7, 1, 3);
    uint16_t v;
    // Pixel 7 is the end point of the line and the last of the row, so this also shows that the
    // end is drawn. The blue 0x80 keeps its top five bits, 16.
    std::memcpy(&v, RBM_Row(b16.get(), 1) + 2 * 7, 2);
    EXPECT_EQ(v, 0xF810); // red 31, blue 16

    BitmapPtr b24(RBM_AllocBitmap(8, 4, 24, RBMF_CHUNKY));
    uint32_t* e = RBM_PaletteEntry(b24->palette, 3);
    b24->palette[0] |= 4u << 16;
    e[0] = 0x11111111;
    e[1] = 0x22222222;
    e[2] = 0x33333333;
    RBM_DrawLine24(b24.get(), 2, 0, 2, 3, 3);
    // The line runs down column 2, and the pixel read is its end point in the last row, 6 bytes
    // in.
    const uint8_t* p = RBM_Row(b24.get(), 3) + 3 * 2;
    EXPECT_EQ(p[0], 0x33); // blue in byte 0, red in byte 2
    EXPECT_EQ(p[1], 0x22);
    EXPECT_EQ(p[2], 0x11);
}

TEST(Lines, A32BitLineWritesThreeBytesAPixelFourApart)
{
    BitmapPtr b32(RBM_AllocBitmap(8, 4, 32, RBMF_CHUNKY));
    ASSERT_NE(b32, nullptr);
    // A fill that differs from all three channel bytes makes each byte the line leaves alone
    // recognisable, the fourth one of a drawn pixel included.
    std::memset(b32->pixels, 0xEE, RBM_PixelBytes(b32.get()));
    b32->palette[0] |= 4u << 16;
    uint32_t* e = RBM_PaletteEntry(b32->palette, 3);
    e[0] = 0x11111111;
    e[1] = 0x22222222;
    e[2] = 0x33333333;
    RBM_DrawLine32(b32.get(), 1, 2, 6, 2, 3);
    for (int32_t x = 0; x < 8; ++x) {
        const uint8_t* p = RBM_Row(b32.get(), 2) + 4 * x;
        const bool drawn = x >= 1 && x <= 6;
        EXPECT_EQ(p[0], drawn ? 0x33 : 0xEE) << x;
        EXPECT_EQ(p[1], drawn ? 0x22 : 0xEE) << x;
        EXPECT_EQ(p[2], drawn ? 0x11 : 0xEE) << x;
        EXPECT_EQ(p[3], 0xEE) << x; // never written
    }
    // Byte 4 starts pixel 1, the first column of the line, here in the rows directly above and
    // below it.
    EXPECT_EQ(RBM_Row(b32.get(), 1)[4], 0xEE);
    EXPECT_EQ(RBM_Row(b32.get(), 3)[4], 0xEE);
}

TEST(Pens, AViewTakesTheScreensPalette)
{
    TestScreen screen = TestScreen::Rgb565();
    RBMPalette* palette = screen.visible()->palette;
    // A count of 2 admits pens 0 and 1, which is why pen 200 further down gives 0.
    palette[0] |= 2u << 16;
    uint32_t* pen1 = RBM_PaletteEntry(palette, 1);
    pen1[1] = 0xFFFFFFFF; // green
    BitmapPtr view(RBM_AllocBitmap(8, 4, 16, RBMF_CHUNKY | RBMF_VIEW));
    // Nothing was set on the view itself. Full green is 63 in six bits, and 63 << 5 is 0x07E0.
    EXPECT_EQ(RBM_PenToPixel16(view.get(), 1), 0x07E0);
    EXPECT_EQ(RBM_PenToPixel16(view.get(), 200), 0); // beyond the palette's count
}

namespace {

// The first four rows are the chunky formats of 8, 16, 24 and 32 bits, the last a 4-bit bitmap
// that is not chunky. The caller owns the result and has to wrap it in a BitmapPtr.
RBM* format_bitmap(int row, int16_t w, int16_t h)
{
    static const uint32_t flags[5] = {RBMF_CHUNKY | RBMF_OWNPALETTE | RBMF_PENS24, RBMF_CHUNKY | RBMF_16BIT,
        RBMF_CHUNKY | RBMF_24BIT, RBMF_CHUNKY | RBMF_32BIT, 0};
    static const int16_t depths[5] = {8, 16, 24, 32, 4};
    return RBM_AllocBitmap(w, h, depths[row], flags[row]);
}

// Every byte of the visible pixels of the bitmap's rectangle.
std::vector<uint8_t> bytes_of(const RBM* b, int x, int y, int w, int h)
{
    std::vector<uint8_t> out;
    // A bitmap that is not chunky counts as 0 bytes a pixel, so the result is empty and two such
    // results compare equal.
    int bytes = RBM_IsChunky(b) ? b->bytesPerPixel : 0;
    for (int r = y; r < y + h; ++r) {
        const uint8_t* row = b->pixels + r * b->rowStep;
        out.insert(out.end(), row + x * bytes, row + (x + w) * bytes);
    }
    return out;
}

void fill_pattern(RBM* b)
{
    // Steps of 7 go through all 256 byte values before repeating, 1, 8, 15 and so on, so a copy
    // from a slightly wrong place does not match.
    for (int64_t i = 0; i < static_cast<int64_t>(RBM_PixelBytes(b)); ++i)
        b->pixels[i] = static_cast<uint8_t>(i * 7 + 1);
}

} // namespace

TEST(BlitRect, CopiesOnlyTheKindsWithALoop)
{
    TestScreen screen = TestScreen::Rgb565();
    // Kinds that copy: 0, 5, 10, 24 as rows; 2 and 4 through the 3-byte pen table. The 8-bit sources here
    // carry a 3-byte pen table, so kind 1 (which reads 2-byte entries) copies nothing for them.
    const std::set<BlitKind> copying = {0, 5, 10, 24, 2, 4};
    // All 25 pairs of source and destination format are tried, so kinds without a loop are checked
    // to leave the destination as it was.
    for (int s = 0; s < 5; ++s)
        for (int d = 0; d < 5; ++d) {
            BitmapPtr source(format_bitmap(s, 12, 6));
            BitmapPtr destination(format_bitmap(d, 12, 6));
            ASSERT_TRUE(source && destination);
            fill_pattern(source.get());
            // Table bytes count down from 255, which tells them from the pen itself: pen 10 reads
            // bytes 30 to 32 and gives 225, 224, 223.
            if (source->penTable)
                for (int i = 0; i < kPenTable24Size; ++i)
                    source->penTable[i] = static_cast<uint8_t>(255 - i);
            // The whole pixel memory is kept, not just the target rectangle, so a write anywhere
            // in it counts as a change.
            std::vector<uint8_t> before(
                destination->pixels, destination->pixels + RBM_PixelBytes(destination.get()));
            BlitKind kind = RBM_GetBlitKind(source.get(), destination.get());
            // Seven by three pixels go from 1,2 to 3,1. Both rectangles fit into 12 x 6, so
            // clipping plays no part, and the differing corners reveal swapped offsets.
            RBM_BlitRect(source.get(), destination.get(), 1, 2, 3, 1, 7, 3);
            std::vector<uint8_t> after(
                destination->pixels, destination->pixels + RBM_PixelBytes(destination.get()));
            EXPECT_EQ(after != before, copying.count(kind) == 1) << "kind " << kind;
            if (kind == 0 || kind == 5 || kind == 10 || kind == 24) {
                EXPECT_EQ(bytes_of(destination.get(), 3, 1, 7, 3), bytes_of(source.get(), 1, 2, 7, 3))
                    << kind;
            }
            if (kind == 4) {
                // Destination pixel 3,1 comes from source pixel 1,2, the first of the rectangle.
                const uint8_t* px = destination->pixels + 1 * destination->rowStep + 3 * 4;
                uint8_t pen = source->pixels[2 * source->rowStep + 1];
                EXPECT_EQ(px[0], source->penTable[3 * pen]);
                EXPECT_EQ(px[2], source->penTable[3 * pen + 2]);
                EXPECT_EQ(px[3], 0); // the fourth byte is not written
            }
        }
}

TEST(BlitRect, ClipsToBothBitmaps)
{
    struct Case {
        int16_t sx, sy, dx, dy, w, h;
        int cx, cy, cw, ch; // the destination rectangle that changes
    };
    // Cutting one side moves the other along. With the destination at -3,-2, an 8 x 6 copy shrinks
    // to 5 x 4. In the second case the source has 12 x 4 left and the destination 6 x 2, so 6 x 2
    // is copied. A source starting at -2 loses two columns, and the rest lands at x = 2.
    const Case cases[] = {
        {0, 0, -3, -2, 8, 6, 0, 0, 5, 4}, // destination off the top left
        {4, 4, 10, 6, 20, 20, 10, 6, 6, 2}, // off the bottom right of both
        {-2, 0, 0, 0, 4, 1, 2, 0, 2, 1}, // source off its left
        {0, 0, 16, 0, 4, 4, 0, 0, 0, 0}, // wholly outside
    };
    for (const Case& c : cases) {
        BitmapPtr source(RBM_AllocBitmap(16, 8, 8, RBMF_CHUNKY));
        BitmapPtr destination(RBM_AllocBitmap(16, 8, 8, RBMF_CHUNKY));
        std::memset(source->pixels, 9, RBM_PixelBytes(source.get()));
        RBM_BlitRect(source.get(), destination.get(), c.sx, c.sy, c.dx, c.dy, c.w, c.h);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) {
                // With a width and height of 0 no pixel is inside, so the last case expects the
                // destination to stay 0 throughout.
                bool inside = x >= c.cx && x < c.cx + c.cw && y >= c.cy && y < c.cy + c.ch;
                EXPECT_EQ(RBM_Row(destination.get(), y)[x], inside ? 9 : 0)
                    << x << "," << y << " case " << c.dx;
            }
    }
}

TEST(BlitRect, AViewSourceUsesTheScreensPenTable)
{
    TestScreen screen = TestScreen::Rgb565();
    RBM* visible = screen.visible();
    // The entry is set on the visible bitmap's pen table, in the 2-byte form for 16-bit pixels;
    // the view gets no table here.
    RBM_SetPenEntry16(visible->penTable, 5, 0xBEEF);
    BitmapPtr view(RBM_AllocBitmap(4, 1, 8, RBMF_CHUNKY | RBMF_VIEW));
    view->pixels[1] = 5;
    BitmapPtr destination(RBM_AllocBitmap(4, 1, 16, RBMF_CHUNKY));
    RBM_BlitRect(view.get(), destination.get(), 0, 0, 0, 0, 4, 1);
    uint16_t v;
    // Pixel 1 of a 16-bit row starts at byte 2, and it comes from pixel 1 of the view, which holds
    // pen 5.
    std::memcpy(&v, destination->pixels + 2, 2);
    EXPECT_EQ(v, 0xBEEF);
}
