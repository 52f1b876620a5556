// Lines and pixels in instrument bitmaps: the 64-bit clipper, lines by pixel format and single pixels.
#include "flight/hud_drawing.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <utility>

#include "graphics2d/services.h"
#include "tests/graphics2d/test_screen.h"
#include "tests/support/test_system_base.h"

namespace {

// Tests line clipping, line drawing and single pixels on small bitmaps whose bytes are read back
// afterwards. The fixture's make() fills a bitmap with 0xAB, so a changed byte shows a write and
// an unchanged one shows that nothing touched it. The clipper is checked against a table of worked
// cases and then against a 32-bit reference on pseudo-random lines; the drawing tests use the same
// bitmaps at different depths. SetUp has to fill the palette in colours before make() is called
// for a depth above 8.
class HudDrawing : public ::testing::Test {
protected:
    // A bitmap of the depth with every byte 0xAB and a palette in which pen 4 is orange.
    BitmapPtr make(int16_t depth, int16_t width = 128, int16_t height = 128)
    {
        // Deeper pixels take their values from the palette itself.
        const uint32_t flags = depth == 1
            ? RBMF_NOMASK
            : RBMF_CHUNKY | RBMF_NOMASK | (depth == 8 ? RBMF_OWNPALETTE : RBMF_PENS24);
        BitmapPtr bitmap(RBM_AllocBitmap(width, height, depth, flags));
        EXPECT_NE(bitmap, nullptr);
        // EXPECT_NE records a failure but does not stop the function, so the null bitmap is
        // returned before it could be dereferenced below.
        if (!bitmap)
            return bitmap;
        if (bitmap->pixels)
            std::memset(bitmap->pixels, 0xAB, RBM_PixelBytes(bitmap.get()));
        // A bitmap deeper than 8 bits converts pens through its palette, so without this copy pen
        // 4 would not have the colour set in SetUp.
        if (depth > 8)
            RBM_CopyPalette(colours.get(), bitmap.get(), 0, 0, 256);
        return bitmap;
    }
    void SetUp() override
    {
        ASSERT_EQ(GUI_InitPens(), 1);
        colours.reset(RBM_AllocBitmap(1, 1, 8, RBMF_CHUNKY | RBMF_OWNPALETTE));
        ASSERT_NE(colours, nullptr);
        // The three words differ, so a pixel stored with its bytes exchanged does not pass for the
        // right one.
        uint32_t* entry = RBM_PaletteEntry(colours->palette, 4);
        entry[0] = 0xF0F0F0F0;
        entry[1] = 0x80808080;
        entry[2] = 0x30303030;
    }
    BitmapPtr colours;
    TestSystemBase system;
    TestScreen screen = TestScreen::Rgb565();
};

struct Segment {
    int32_t x1, y1, x2, y2;
};

} // namespace

TEST_F(HudDrawing, TheClipperCutsLinesToTheBitmap)
{
    BitmapPtr bitmap = make(8);
    struct Case {
        Segment in;
        int32_t visible;
        Segment out;
    };
    // The last cases span more than a 32-bit difference can hold: from INT32_MIN to INT32_MAX is
    // 4,294,967,295, and from -(1 << 30) to 1 << 30 is 2,147,483,648.
    const Case cases[] = {
        {{10, 10, 200, 10}, 1, {10, 10, 127, 10}},
        {{-5, 3, -1, 50}, 0, {}}, // both ends left of the bitmap
        {{0, 0, 127, 127}, 1, {0, 0, 127, 127}}, // inside already
        // A first end outside is moved last, and the ends come back exchanged.
        {{-1, 0, 127, 0}, 1, {127, 0, 0, 0}},
        {{127, 5, 127, 6}, 1, {127, 5, 127, 6}}, // the last column
        {{128, 5, 128, 6}, 0, {}}, // one past it
        {{5, 127, 6, 127}, 1, {5, 127, 6, 127}},
        {{5, 128, 6, 128}, 0, {}},
        {{5, -1, 6, -1}, 0, {}},
        {{-10, -10, 137, 137}, 1, {127, 127, 0, 0}},
        {{-20, 30, 150, 90}, 1, {127, 82, 0, 37}},
        // Far lines clip exactly, however long.
        {{-40000, 64, 40000, 64}, 1, {127, 64, 0, 64}},
        {{64, 64, 2000000000, 64}, 1, {64, 64, 127, 64}},
        {{64, 64, 1000000064, 1000000064}, 1, {64, 64, 127, 127}},
        {{-(1 << 30), -(1 << 30), 1 << 30, 1 << 30}, 1, {127, 127, 0, 0}},
        {{INT32_MIN, 64, INT32_MAX, 64}, 1, {127, 64, 0, 64}},
        {{INT32_MIN, INT32_MIN, INT32_MIN, INT32_MAX}, 0, {}},
    };
    for (const Case& c : cases) {
        // The clipper writes through its pointers, so it works on a copy and c.in stays whole for
        // the failure text.
        Segment s = c.in;
        const std::string name = std::to_string(c.in.x1) + "," + std::to_string(c.in.y1) + " "
            + std::to_string(c.in.x2) + "," + std::to_string(c.in.y2);
        ASSERT_EQ(HUD_ClipLine(&s.x1, &s.y1, &s.x2, &s.y2, bitmap.get()), c.visible) << name;
        // A rejected line has no result to compare; its expected segment is just zeros.
        if (!c.visible)
            continue;
        EXPECT_EQ(s.x1, c.out.x1) << name;
        EXPECT_EQ(s.y1, c.out.y1) << name;
        EXPECT_EQ(s.x2, c.out.x2) << name;
        EXPECT_EQ(s.y2, c.out.y2) << name;
    }
}

namespace {

// The clipper in 32-bit arithmetic for lines of at most 32,767 in either direction with coordinates of
// at most 32,767, where every product fits in 32 bits.
int32_t clip_in_32_bits(Segment* s, int32_t width, int32_t height)
{
    // Gives one bit for each side a point lies beyond: 8 left, 4 right, 1 above, 2 below, and 0
    // when inside. With a size of 128 by 128, (150, 90) gives 4 and (137, 137) gives 6.
    auto code = [&](int32_t h, int32_t v) {
        return (h < 0 ? 8 : 0) | (h >= width ? 4 : 0) | (v < 0 ? 1 : 0) | (v >= height ? 2 : 0);
    };
    int32_t g = code(s->x1, s->y1);
    // Each pass either finishes or moves the second end onto one edge. The limit of ten guarantees
    // that the loop ends.
    for (int round = 0; round < 10; ++round) {
        int32_t o = code(s->x2, s->y2);
        // Both ends beyond the same side means that no part can be visible. Passing this test also
        // keeps the divisions below from dividing by zero, since the ends then lie on different
        // sides of the edge being cut.
        if (o & g)
            return 0;
        // The moves below change the second end, so once that one is inside, the first is
        // exchanged into its place. The ends are not exchanged back, which is why a clipped line
        // can return reversed.
        if (!o) {
            if (!g)
                return 1;
            std::swap(s->x1, s->x2);
            std::swap(s->y1, s->y2);
            o = g;
            g = 0;
        }
        // Rows are cut before columns, and the order matters because each division truncates. For
        // -10,-10 to 137,137 in 128 by 128, the far end moves to 127,127, the ends are exchanged,
        // and the other end moves to 0,0.
        if (o & 1) {
            if (s->x1 != s->x2)
                s->x2 += (s->x2 - s->x1) * s->y2 / (s->y1 - s->y2);
            s->y2 = 0;
        } else if (o & 2) {
            if (s->x1 != s->x2)
                s->x2 += (s->x1 - s->x2) * (s->y2 - height + 1) / (s->y2 - s->y1);
            s->y2 = height - 1;
        } else if (o & 4) {
            // For -20,30 to 150,90 in 128 by 128 this adds -60 * 23 / 170 = -8, so the row becomes
            // 82 at column 127.
            if (s->y1 != s->y2)
                s->y2 += (s->y1 - s->y2) * (s->x2 - width + 1) / (s->x2 - s->x1);
            s->x2 = width - 1;
        } else {
            // Continuing that example after the exchange, -52 * -20 / 147 = 7 is added to row 30,
            // giving 37 at column 0.
            if (s->y1 != s->y2)
                s->y2 += (s->y2 - s->y1) * s->x2 / (s->x1 - s->x2);
            s->x2 = 0;
        }
    }
    return 0;
}

} // namespace

TEST_F(HudDrawing, InThe32BitRangeTheClipperAnswersAsThe32BitFormulas)
{
    // The height differs from the width, so a clipper that confused the two would disagree with
    // the reference.
    BitmapPtr bitmap = make(8, 128, 96);
    uint32_t seed = 12345;
    auto next = [&](int32_t range) {
        // The fixed seed repeats the same lines in every run, and unsigned arithmetic wraps
        // without undefined behaviour.
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat quickly, so they are shifted out. A range of 300
        // leaves 601 values, from -300 to 300.
        return static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(2 * range + 1)) - range;
    };
    for (int i = 0; i < 20000; ++i) {
        // Half the lines near the bitmap, half far out; both ends within 16,383 so every line is short
        // enough.
        const int32_t range = i % 2 ? 300 : 16383;
        const Segment in = {next(range), next(range), next(range), next(range)};
        // The largest product in the reference is about 32,766 * 16,383 = 536,805,378, well inside
        // 32 bits.
        Segment reference = in, s = in;
        const int32_t expected = clip_in_32_bits(&reference, 128, 96);
        ASSERT_EQ(HUD_ClipLine(&s.x1, &s.y1, &s.x2, &s.y2, bitmap.get()), expected)
            << in.x1 << "," << in.y1 << " " << in.x2 << "," << in.y2;
        // The reference may have moved an end before it rejected the line, so the coordinates are
        // compared for visible lines alone.
        if (!expected)
            continue;
        ASSERT_TRUE(
            s.x1 == reference.x1 && s.y1 == reference.y1 && s.x2 == reference.x2 && s.y2 == reference.y2)
            << in.x1 << "," << in.y1 << " " << in.x2 << "," << in.y2;
        // This bound does not rely on the reference: it would also catch an error that both
        // clippers shared.
        ASSERT_TRUE(s.x1 >= 0 && s.x1 < 128 && s.x2 >= 0 && s.x2 < 128 && s.y1 >= 0 && s.y1 < 96 && s.y2 >= 0
            && s.y2 < 96);
    }
}

TEST_F(HudDrawing, AClippedLineDrawsOnlyItsVisiblePart)
{
    BitmapPtr bitmap = make(8);
    HUD_DrawClippedLine(bitmap.get(), 10, 10, 200, 10, 5);
    for (int32_t x = 0; x < 128; ++x)
        EXPECT_EQ(RBM_Row(bitmap.get(), 10)[x], x >= 10 ? 5 : 0xAB) << x;
    EXPECT_EQ(RBM_Row(bitmap.get(), 9)[50], 0xAB);
    EXPECT_EQ(RBM_Row(bitmap.get(), 11)[50], 0xAB);

    BitmapPtr untouched = make(8);
    HUD_DrawClippedLine(untouched.get(), -5, 3, -1, 50, 5);
    for (int32_t y = 0; y < 128; ++y)
        for (int32_t x = 0; x < 128; ++x)
            ASSERT_EQ(RBM_Row(untouched.get(), y)[x], 0xAB) << x << "," << y;
    HUD_DrawClippedLine(nullptr, 0, 0, 10, 10, 5); // no bitmap: nothing
}

TEST_F(HudDrawing, ScriptLinesWithFarEndsAreClippedToo)
{
    BitmapPtr bitmap = make(8);
    SA_DrawLineToSymbol(bitmap.get(), 0, 0, -2000000000, 5, 2000000000, 5, 7);
    for (int32_t x = 0; x < 128; ++x)
        EXPECT_EQ(RBM_Row(bitmap.get(), 5)[x], 7) << x;
    EXPECT_EQ(RBM_Row(bitmap.get(), 4)[0], 0xAB);
    EXPECT_EQ(RBM_Row(bitmap.get(), 6)[127], 0xAB);
}

TEST_F(HudDrawing, LinesOfEveryChunkyDepthCoverTheSamePixels)
{
    BitmapPtr reference = make(8);
    // The 8-bit drawing serves as the mask for the deeper bitmaps: a pixel holding 4 was drawn,
    // one holding 0xAB was not.
    HUD_DrawClippedLine(reference.get(), -30, 100, 140, 20, 4);
    for (int16_t depth : {16, 24, 32}) {
        BitmapPtr bitmap = make(depth);
        HUD_DrawClippedLine(bitmap.get(), -30, 100, 140, 20, 4);
        const uint32_t pixel
            = depth == 16 ? RBM_PenToPixel16(bitmap.get(), 4) : RBM_PenToPixel24(bitmap.get(), 4);
        // A zero here would mean that the palette colour did not reach the bitmap, and the
        // comparison below would then test black.
        ASSERT_NE(pixel, 0u) << depth;
        const int32_t bytes = depth / 8;
        for (int32_t y = 0; y < 128; ++y)
            for (int32_t x = 0; x < 128; ++x) {
                const uint8_t* p = RBM_Row(bitmap.get(), y) + bytes * x;
                const bool drawn = RBM_Row(reference.get(), y)[x] == 4;
                for (int32_t k = 0; k < bytes; ++k) {
                    // A 32-bit pixel keeps its fourth byte.
                    const uint8_t expected
                        = drawn && k < 3 ? static_cast<uint8_t>(pixel >> (8 * k)) : uint8_t {0xAB};
                    ASSERT_EQ(p[k], expected) << depth << " " << x << "," << y << " byte " << k;
                }
            }
    }
}

TEST_F(HudDrawing, PlanarBitmapsTakeNoLines)
{
    BitmapPtr bitmap = make(1, 16, 16);
    ASSERT_EQ(RBM_GetBlitKind(nullptr, bitmap.get()), 15);
    HUD_DrawClippedLine(bitmap.get(), 0, 0, 15, 15, 1);
    for (uint64_t i = 0; i < RBM_PixelBytes(bitmap.get()); ++i)
        ASSERT_EQ(bitmap->pixels[i], 0xAB) << i;
}

TEST_F(HudDrawing, APixelIsWrittenByTheBitmapsFormat)
{
    struct Case {
        int16_t depth;
        int32_t bytes;
    };
    for (const Case c : {Case {8, 1}, Case {16, 2}, Case {24, 3}, Case {32, 4}}) {
        BitmapPtr bitmap = make(c.depth);
        HUD_PlotPixel(bitmap.get(), 7, 9, 4);
        // An 8-bit pixel stores the pen number itself; deeper ones store the converted colour,
        // lowest byte first.
        uint32_t expected = 4;
        if (c.depth == 16)
            expected = RBM_PenToPixel16(bitmap.get(), 4);
        else if (c.depth > 16)
            expected = RBM_PenToPixel24(bitmap.get(), 4);
        const uint8_t* p = RBM_Row(bitmap.get(), 9) + c.bytes * 7;
        for (int32_t k = 0; k < c.bytes; ++k)
            EXPECT_EQ(p[k], k < 3 ? static_cast<uint8_t>(expected >> (8 * k)) : 0xAB)
                << c.depth << " byte " << k;
        EXPECT_EQ(p[c.bytes], 0xAB) << c.depth; // the next pixel
        EXPECT_EQ(p[-1], 0xAB) << c.depth; // the one before
    }
}

TEST_F(HudDrawing, APlanarPixelSetsOneBitPerPlane)
{
    // Allocated directly, because make() produces a chunky bitmap for depths other than 1 and this
    // test needs three planes.
    BitmapPtr bitmap(RBM_AllocBitmap(16, 4, 3, RBMF_NOMASK));
    ASSERT_NE(bitmap, nullptr);
    std::memset(bitmap->pixels, 0, RBM_PixelBytes(bitmap.get()));
    HUD_PlotPixel(bitmap.get(), 9, 2, 5); // planes 0 and 2
    // Column 9 lies in byte 1 of the row, and its bit is 0x80 >> 1 = 0x40. The same byte of plane
    // n is n * planeOffset further on.
    const uint8_t* row = RBM_Row(bitmap.get(), 2) + 1;
    EXPECT_EQ(row[0], 0x40);
    EXPECT_EQ(row[bitmap->planeOffset], 0x00);
    EXPECT_EQ(row[2 * bitmap->planeOffset], 0x40);
    // Pen 2 is binary 010, so the bits that pen 5 (101) set in planes 0 and 2 must be cleared, not
    // just plane 1 set.
    HUD_PlotPixel(bitmap.get(), 9, 2, 2); // clears the others
    EXPECT_EQ(row[0], 0x00);
    EXPECT_EQ(row[bitmap->planeOffset], 0x40);
    EXPECT_EQ(row[2 * bitmap->planeOffset], 0x00);
}

TEST_F(HudDrawing, PixelsOutsideTheBitmapAreNotWritten)
{
    BitmapPtr bitmap = make(8, 8, 8);
    const int32_t points[][2] = {{-1, 0}, {0, -1}, {8, 0}, {0, 8}, {INT32_MIN, INT32_MAX}};
    for (const auto& point : points) {
        HUD_PlotPixelClipped(bitmap.get(), point[0], point[1], 1);
        // The unclipped call must refuse the same points by itself.
        HUD_PlotPixel(bitmap.get(), point[0], point[1], 1);
    }
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            ASSERT_EQ(RBM_Row(bitmap.get(), y)[x], 0xAB) << x << "," << y;
    // The corners themselves are inside.
    HUD_PlotPixelClipped(bitmap.get(), 0, 0, 1);
    HUD_PlotPixelClipped(bitmap.get(), 7, 7, 2);
    EXPECT_EQ(RBM_Row(bitmap.get(), 0)[0], 1);
    EXPECT_EQ(RBM_Row(bitmap.get(), 7)[7], 2);
    HUD_PlotPixel(nullptr, 0, 0, 1);
}
