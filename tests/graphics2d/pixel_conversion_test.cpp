/*
 * Exercises the in-place conversion to the display's channel layout, the copy between bitmap
 * formats and the halving of a bitmap, on bitmaps of a few pixels whose results are worked out by
 * hand. Pixels are written straight into the rows, converted, then read back from the rows. The
 * display layout is not an argument of RBM_Convert565, so its tests put up a TestScreen with the
 * wanted channels before the call and keep it alive across it. Marker bytes beside the pixels show
 * what a conversion must leave alone.
 */
#include "graphics2d/pixel_conversion.h"

#include <gtest/gtest.h>

#include "graphics2d/bitmap.h"
#include "graphics2d/bitmap_alloc.h"
#include "tests/graphics2d/test_screen.h"

namespace {

// Puts the pixel together from its bytes, low byte first, so the result does not depend on the
// byte order or alignment rules of the machine.
uint16_t get16(const RBM* b, int32_t x, int32_t y)
{
    const uint8_t* p = RBM_Row(b, y) + 2 * x;
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Stores the low byte first, the counterpart of get16. The coordinates are not checked, so they
// must lie inside the bitmap.
void set16(RBM* b, int32_t x, int32_t y, uint16_t v)
{
    uint8_t* p = RBM_Row(b, y) + 2 * x;
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// RBMF_CHUNKY is always added; extra only brings further flags such as RBMF_OWNPALETTE.
BitmapPtr make(int16_t w, int16_t h, int16_t depth, uint32_t extra = 0)
{
    return BitmapPtr(RBM_AllocBitmap(w, h, depth, RBMF_CHUNKY | extra));
}

} // namespace

TEST(Convert565, SixteenBitPixelsFollowTheDisplayChannels)
{
    struct Case {
        const char* what;
        ChannelSpec red, green, blue;
        uint16_t in, out;
    };
    // Each channel spec is a shift and a bit count. Going to 5-5-5, red 31 moves from bit 11 to
    // bit 10, 0xF800 to 0x7C00, and green loses its lowest bit: 63 becomes 31, so 0x07E0 turns
    // into 0x03E0.
    const Case cases[] = {
        {"5-6-5 changes nothing", {11, 5}, {5, 6}, {0, 5}, 0xFFFF, 0xFFFF},
        {"5-5-5 white", {10, 5}, {5, 5}, {0, 5}, 0xFFFF, 0x7FFF},
        {"5-5-5 red", {10, 5}, {5, 5}, {0, 5}, 0xF800, 0x7C00},
        {"5-5-5 green top bits", {10, 5}, {5, 5}, {0, 5}, 0x07E0, 0x03E0},
        {"blue on top", {0, 5}, {5, 6}, {11, 5}, 0x001F, 0xF800},
    };
    for (const Case& c : cases) {
        TestScreen screen(16, c.red, c.green, c.blue);
        BitmapPtr b = make(3, 2, 16);
        // The last pixel of the last row is the one set, so the conversion has to step over the
        // rows and reach the full width. Pixel 0,0 stays black.
        set16(b.get(), 2, 1, c.in);
        RBM_Convert565(b.get(), 0);
        EXPECT_EQ(get16(b.get(), 2, 1), c.out) << c.what;
        EXPECT_EQ(get16(b.get(), 0, 0), 0) << c.what;
    }
}

TEST(Convert565, TrueColourBytesMoveToTheChannelBytes)
{
    struct Case {
        int16_t screenDepth, depth;
        ChannelSpec red, green, blue;
        uint8_t out[3];
    };
    const Case cases[] = {
        {32, 24, {16, 8}, {8, 8}, {0, 8}, {1, 2, 3}},
        // Red in byte 0, blue in byte 2: bytes 0 and 2 trade places.
        {32, 24, {0, 8}, {8, 8}, {16, 8}, {3, 2, 1}},
        {24, 32, {0, 8}, {8, 8}, {16, 8}, {3, 2, 1}},
        // A 16-bit display leaves true-colour pixels alone.
        {16, 24, {0, 8}, {8, 8}, {16, 8}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        TestScreen screen(c.screenDepth, c.red, c.green, c.blue);
        BitmapPtr b = make(2, 1, c.depth);
        // The second pixel is used, 3 or 4 bytes into the row, so a wrong pixel step shows up as
        // well as a wrong byte order.
        uint8_t* p = RBM_Row(b.get(), 0) + b->bytesPerPixel;
        p[0] = 1;
        p[1] = 2;
        p[2] = 3;
        RBM_Convert565(b.get(), 0);
        EXPECT_EQ(p[0], c.out[0]) << c.screenDepth << "/" << c.depth;
        EXPECT_EQ(p[1], c.out[1]);
        EXPECT_EQ(p[2], c.out[2]);
    }
}

TEST(ConvertPixels, PairsAndSizes)
{
    BitmapPtr source = make(5, 2, 24);
    // Pixel 4,1, the last one. Each channel value is shifted to the top of its byte, leaving the
    // low bits zero, so the cut to 5 or 6 bits loses nothing: 0xF8, 0xA8, 0x88 gives 0x8D5F.
    uint8_t* p = RBM_Row(source.get(), 1) + 3 * 4;
    p[0] = 0x1F << 3; // blue
    p[1] = 0x2A << 2; // green
    p[2] = 0x11 << 3; // red

    BitmapPtr sixteen = make(5, 2, 16);
    ASSERT_EQ(RBM_ConvertPixels(source.get(), sixteen.get()), 1);
    EXPECT_EQ(get16(sixteen.get(), 4, 1), 0x11 << 11 | 0x2A << 5 | 0x1F);

    BitmapPtr thirtyTwo = make(5, 2, 32);
    // Byte 19 of the row is the fourth byte of pixel 4. It is marked before the conversion to show
    // that only three bytes per pixel are stored.
    RBM_Row(thirtyTwo.get(), 1)[4 * 4 + 3] = 0x77;
    ASSERT_EQ(RBM_ConvertPixels(source.get(), thirtyTwo.get()), 1);
    EXPECT_EQ(0, std::memcmp(RBM_Row(thirtyTwo.get(), 1) + 16, p, 3));
    EXPECT_EQ(RBM_Row(thirtyTwo.get(), 1)[19], 0x77) << "the fourth byte is not written";

    BitmapPtr same = make(5, 2, 24);
    ASSERT_EQ(RBM_ConvertPixels(source.get(), same.get()), 1);
    EXPECT_EQ(0, std::memcmp(RBM_Row(same.get(), 1), RBM_Row(source.get(), 1), 15));

    // A refused pair returns 0: here the widths differ, then the target is 8-bit, then the source
    // is 16-bit and the target 32-bit.
    BitmapPtr wider = make(6, 2, 16);
    EXPECT_EQ(RBM_ConvertPixels(source.get(), wider.get()), 0);
    BitmapPtr eight = make(5, 2, 8);
    EXPECT_EQ(RBM_ConvertPixels(source.get(), eight.get()), 0);
    EXPECT_EQ(RBM_ConvertPixels(sixteen.get(), thirtyTwo.get()), 0);
}

TEST(ConvertPixels, SameFormatCopiesOnlyTheWidth)
{
    // A source with long rows into a target whose rows are just the width: nothing past a row is written.
    BitmapPtr source = make(4, 3, 16);
    // Every pixel gets its own value, row in the high byte and column plus one in the low: pixel
    // 3,2 is 0x204.
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x)
            set16(source.get(), x, y, static_cast<uint16_t>(0x100 * y + x + 1));
    BitmapPtr target(RBM_AllocBitmap(4, 3, 16, RBMF_CHUNKY | RBMF_NOPIXELS));
    // Three rows of 4 pixels at 2 bytes make 24 bytes; the two after them are guards that a copy
    // of longer source rows would overwrite.
    uint8_t tight[3 * 8 + 2] = {};
    tight[24] = tight[25] = 0xAB;
    target->pixels = tight;
    target->rowStep = 8;
    ASSERT_EQ(RBM_ConvertPixels(source.get(), target.get()), 1);
    EXPECT_EQ(get16(target.get(), 3, 2), 0x204);
    EXPECT_EQ(tight[24], 0xAB);
    // The pixels live on the stack, so the bitmap has to let go of them before its BitmapPtr
    // destroys it.
    target->pixels = nullptr;
}

TEST(Halving, EachFormatOnFourByFour)
{
    // 32- and 24-bit: the mean of the 2 x 2 block per byte.
    for (int16_t depth : {24, 32}) {
        BitmapPtr s = make(4, 4, depth);
        BitmapPtr t = make(2, 2, depth);
        const int32_t bpp = s->bytesPerPixel;
        // The largest value is 30 + 120 + 2 = 152, so no byte wraps and the means stay exact.
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x)
                for (int k = 0; k < 3; ++k)
                    RBM_Row(s.get(), y)[bpp * x + k] = static_cast<uint8_t>(10 * x + 40 * y + k);
        if (depth == 32)
            RBM_Row(t.get(), 1)[4 + 3] = 0x55;
        (depth == 24 ? RBM_HalveBitmap24 : RBM_HalveBitmap32)(s.get(), t.get());
        // Block (2..3, 2..3): x mean 25, y mean 100.
        EXPECT_EQ(RBM_Row(t.get(), 1)[bpp + 0], 125) << depth;
        EXPECT_EQ(RBM_Row(t.get(), 1)[bpp + 2], 127) << depth;
        EXPECT_EQ(RBM_Row(t.get(), 0)[0], 25) << depth;
        if (depth == 32) {
            EXPECT_EQ(RBM_Row(t.get(), 1)[4 + 3], 0x55) << "the fourth byte is not written";
        }
    }

    // 16-bit: (below + 2 * this + below right) / 4 per channel.
    TestScreen screen = TestScreen::Rgb565();
    BitmapPtr s = make(4, 4, 16);
    BitmapPtr t = make(2, 2, 16);
    set16(s.get(), 2, 0, 8 << 11 | 20 << 5 | 4); // this
    set16(s.get(), 2, 1, 4 << 11 | 0 << 5 | 12); // below
    set16(s.get(), 3, 1, 0 << 11 | 40 << 5 | 0); // below right
    set16(s.get(), 3, 0, 0xFFFF); // not sampled
    // The block at 2,0 becomes pixel 1,0. Red is (4 + 2 * 8 + 0) / 4 = 5, green (0 + 2 * 20 + 40)
    // / 4 = 20, blue (12 + 2 * 4 + 0) / 4 = 5. The white pixel at 3,0 would raise all three if it
    // counted.
    RBM_HalveBitmap16(s.get(), t.get());
    EXPECT_EQ(get16(t.get(), 1, 0), 5 << 11 | 20 << 5 | 5);

    // 8-bit: the pen nearest to the mean colour of the four pens.
    BitmapPtr p = make(4, 4, 8, RBMF_OWNPALETTE);
    BitmapPtr q = make(2, 2, 8, RBMF_OWNPALETTE);
    // Palette entries are three 32-bit channels, so the byte is repeated through all four bytes:
    // 200 becomes 0xC8C8C8C8.
    auto colour = [&](uint32_t pen, uint8_t r, uint8_t g, uint8_t b) {
        uint32_t* e = RBM_PaletteEntry(p->palette, pen);
        e[0] = r * 0x01010101u;
        e[1] = g * 0x01010101u;
        e[2] = b * 0x01010101u;
    };
    colour(1, 200, 0, 0);
    colour(2, 0, 0, 200);
    colour(3, 100, 0, 100);
    RBM_Row(p.get(), 0)[0] = 1;
    RBM_Row(p.get(), 0)[1] = 1;
    RBM_Row(p.get(), 1)[0] = 2;
    RBM_Row(p.get(), 1)[1] = 2;
    // Two pixels of 200,0,0 and two of 0,0,200 average to 100,0,100, which is exactly pen 3, a pen
    // none of the four pixels has.
    RBM_HalveBitmap8(p.get(), q.get());
    EXPECT_EQ(RBM_Row(q.get(), 0)[0], 3);
    EXPECT_EQ(RBM_Row(q.get(), 1)[1], 0);
}

TEST(Halving, OddSizesRepeatTheLastColumnAndRow)
{
    BitmapPtr s = make(3, 3, 24);
    BitmapPtr t = make(2, 2, 24);
    // Column 2 adds 100 and row 2 adds 20. With the edge repeated, the right-hand block keeps its
    // 100; a missing column taken as zero would give 50.
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x)
            RBM_Row(s.get(), y)[3 * x] = static_cast<uint8_t>(100 * (x == 2) + 20 * (y == 2));
    RBM_HalveBitmap24(s.get(), t.get());
    EXPECT_EQ(RBM_Row(t.get(), 0)[3], 100);
    EXPECT_EQ(RBM_Row(t.get(), 1)[0], 20);
    EXPECT_EQ(RBM_Row(t.get(), 1)[3], 120);
    // A 2 x 1 level halves into 1 x 1.
    BitmapPtr wide = make(2, 1, 16);
    BitmapPtr one = make(1, 1, 16);
    set16(wide.get(), 0, 0, 4);
    set16(wide.get(), 1, 0, 8);
    // With no row below, row 0 stands in for it: below is 4 and below right is 8, so the result is
    // 20 / 4 = 5.
    RBM_HalveBitmap16(wide.get(), one.get());
    EXPECT_EQ(get16(one.get(), 0, 0), (4 + 2 * 4 + 8) >> 2);
}
