/*
 * Checks the scaled bitmap copy against a plain model of its stepping, in memory and on surfaces
 * of a display device. The helpers build a patterned source and a destination filled with 0x5A,
 * run the copy, then compute for each destination pixel the source pixel it should take and
 * compare bytes, so a stray write shows up as well as a wrong one. Both bitmaps need row tables
 * before the copy, or nothing is drawn. The surface tests need an open screen, and they lock a
 * bitmap around each direct access to its pixels.
 */
#include "graphics2d/blit_scaled.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "graphics2d/bitmap.h"
#include "graphics2d/bitmap_alloc.h"
#include "graphics2d/blit_rect.h"
#include "graphics2d/pixel_access.h"
#include "graphics2d/screen.h"
#include "platform/ddraw/memory_ddraw.h"
#include "platform/os/scripted_os.h"
#include "tests/graphics2d/test_screen.h"

namespace {

// A pair of formats that the scaled copy handles.
struct Pair {
    const char* name;
    int16_t sourceDepth, destinationDepth;
    uint32_t sourceFlags, destinationFlags;
    int sourceBytes, destinationBytes;
    int entryBytes; // 0: pixels are copied; 2 or 3: 8-bit pens through entries of the pen table
};

// The order matters: the row loop test matches its functions to these entries by index, and other
// tests take entry 0 for one-byte pixels and entry 1 for 16-bit ones.
const Pair kPairs[] = {
    {"8 to 8", 8, 8, RBMF_CHUNKY, RBMF_CHUNKY, 1, 1, 0},
    {"16 to 16", 16, 16, RBMF_CHUNKY | RBMF_16BIT, RBMF_CHUNKY | RBMF_16BIT, 2, 2, 0},
    {"24 to 24", 24, 24, RBMF_CHUNKY | RBMF_24BIT, RBMF_CHUNKY | RBMF_24BIT, 3, 3, 0},
    {"8 to 16", 8, 16, RBMF_CHUNKY | RBMF_OWNPALETTE | RBMF_PENS16, RBMF_CHUNKY | RBMF_16BIT, 1, 2, 2},
    {"8 to 24", 8, 24, RBMF_CHUNKY | RBMF_OWNPALETTE | RBMF_PENS24, RBMF_CHUNKY | RBMF_24BIT, 1, 3, 3},
};

// Source pixels that differ from each other (and from the destination's 0x5A), and a pen table of
// distinct entries.
BitmapPtr make_source(const Pair& p, int16_t w, int16_t h)
{
    // Row tables are requested here because the scaled copy draws nothing from a source that lacks
    // them.
    BitmapPtr b(RBM_AllocBitmap(w, h, p.sourceDepth, p.sourceFlags | RBMF_ROWTABLES));
    // Each byte is cut to 8 bits: neighbours in a row differ by 3, rows by 29 and the bytes of one
    // pixel by 101, so a copy that slips by a column, a row or a byte gives other values. Pixel
    // (1, 1) starts with 3 + 29 + 1 = 33.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < p.sourceBytes; ++k)
                RBM_Row(b.get(), y)[x * p.sourceBytes + k]
                    = static_cast<uint8_t>(x * 3 + y * 29 + k * 101 + 1);
    // Only a bitmap with a pen table gets this. As 13 is odd, the bytes run through all 256 values
    // before one repeats, which tells neighbouring entries apart.
    if (b->penTable)
        for (int i = 0; i < b->penTableSize; ++i)
            b->penTable[i] = static_cast<uint8_t>(i * 13 + 7);
    return b;
}

BitmapPtr make_destination(const Pair& p, int16_t w, int16_t h, uint32_t extra = RBMF_ROWTABLES)
{
    // Passing 0 for extra gives a destination without row tables, which the test of missing row
    // offsets relies on.
    BitmapPtr b(RBM_AllocBitmap(w, h, p.destinationDepth, p.destinationFlags | extra));
    std::memset(b->pixels, 0x5A, RBM_PixelBytes(b.get()));
    return b;
}

// The stepping along one axis, word for word: the source index of each destination pixel from d0 to d1.
// A one-pixel destination takes s0.
std::vector<int> stepped_sources(int s0, int s1, int d0, int d1)
{
    // n and t count steps, not pixels, since both ends are included: n steps visit n + 1
    // destination pixels. For source 0..3 onto destination 0..6, n = 6, t = 3 and the error starts
    // at 0, which gives the sources 0, 1, 1, 2, 2, 3, 3.
    const int n = std::abs(d1 - d0), t = std::abs(s1 - s0), step = s1 < s0 ? -1 : 1;
    std::vector<int> sources;
    int error = 2 * t - n, s = s0;
    for (int k = 0; k <= n; ++k) {
        sources.push_back(s);
        // This must come before the inner loop: with n = 0 that loop would subtract nothing from
        // an error that is not negative and never end.
        if (n == 0)
            break;
        // A loop and not a single test, because a shrinking copy may pass over several source
        // pixels between two destination pixels.
        while (error >= 0) {
            error -= 2 * n;
            s += step;
        }
        error += 2 * t;
    }
    return sources;
}

// The bytes a destination pixel gets from the source pixel (x, y).
std::vector<uint8_t> converted(const Pair& p, const RBM* source, int x, int y)
{
    // The source pixel must lie inside the bitmap; callers check that first, as nothing is cut
    // here.
    const uint8_t* s = RBM_Row(source, y) + x * p.sourceBytes;
    // The source byte is a pen that selects entryBytes consecutive table bytes. With 3-byte
    // entries, pen 10 takes bytes 30 to 32.
    if (p.entryBytes)
        return std::vector<uint8_t>(
            source->penTable + p.entryBytes * *s, source->penTable + p.entryBytes * (*s + 1));
    return std::vector<uint8_t>(s, s + p.sourceBytes);
}

// Corners are inclusive, so 0..319 is 320 pixels wide. Either end of an axis may be the larger
// one, which reverses the walk along it, and corners may lie outside their bitmap.
struct Corners {
    int16_t sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1;
};

std::string describe(const Corners& c)
{
    return "(" + std::to_string(c.sx0) + "," + std::to_string(c.sy0) + ")..(" + std::to_string(c.sx1) + ","
        + std::to_string(c.sy1) + ") onto (" + std::to_string(c.dx0) + "," + std::to_string(c.dy0) + ")..("
        + std::to_string(c.dx1) + "," + std::to_string(c.dy1) + ")";
}

// Every destination pixel against the stepping: pixels outside either bitmap stay 0x5A.
void expect_stepped(const Pair& p, const RBM* source, const RBM* destination, const Corners& c)
{
    // The stepping runs over the whole uncut corners, even where they leave a bitmap. Cutting must
    // therefore not shift which source pixel a visible pixel takes: a copy that restarted its
    // error at the edge would fail here.
    const std::vector<int> columns = stepped_sources(c.sx0, c.sx1, c.dx0, c.dx1);
    const std::vector<int> rows = stepped_sources(c.sy0, c.sy1, c.dy0, c.dy1);
    const int xstep = c.dx1 < c.dx0 ? -1 : 1, ystep = c.dy1 < c.dy0 ? -1 : 1;
    for (int y = 0; y < destination->height; ++y)
        for (int x = 0; x < destination->width; ++x) {
            // The destination pixel's place along each axis of the walk, and the source pixel it takes there.
            const int i = (x - c.dx0) * xstep, j = (y - c.dy0) * ystep;
            // The expectation starts as the untouched filler and is replaced only when the pixel
            // is inside the walk and its source pixel exists.
            std::vector<uint8_t> want(p.destinationBytes, 0x5A);
            // A negative place lies before the first corner, a place past the list lies after the
            // last one. For a destination from 15 to 0, column 15 is place 0 and column 0 is place
            // 15.
            if (i >= 0 && j >= 0 && i < static_cast<int>(columns.size())
                && j < static_cast<int>(rows.size())) {
                const int sx = columns[i], sy = rows[j];
                if (sx >= 0 && sy >= 0 && sx < source->width && sy < source->height)
                    want = converted(p, source, sx, sy);
            }
            const uint8_t* d = RBM_Row(destination, y) + x * p.destinationBytes;
            // A fatal failure leaves only this helper, so the calling test still goes on to its
            // next case.
            ASSERT_EQ(std::vector<uint8_t>(d, d + p.destinationBytes), want)
                << p.name << " " << describe(c) << " at " << x << "," << y;
        }
}

} // namespace

TEST(BlitScaled, DoublesA320By240PictureIntoTwoByTwoBlocks)
{
    for (const Pair& p : kPairs) {
        BitmapPtr source = make_source(p, 320, 240);
        BitmapPtr destination = make_destination(p, 640, 480);
        // Exact doubling has n = 639 and t = 319, so the error starts at -1. Column 0 does not
        // step, column 1 has error 637 and steps after taking its pixel, column 2 has -3 and does
        // not. The pattern holds to the end, so column x takes source x / 2, and rows behave
        // alike.
        RBM_BlitScaled(source.get(), destination.get(), 0, 0, 319, 239, 0, 0, 639, 479);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const uint8_t* d = RBM_Row(destination.get(), y) + x * p.destinationBytes;
                ASSERT_EQ(
                    std::vector<uint8_t>(d, d + p.destinationBytes), converted(p, source.get(), x / 2, y / 2))
                    << p.name << " at " << x << "," << y;
            }
    }
}

TEST(BlitScaled, FourColumnsOntoThreeTakeColumnsZeroTwoAndThree)
{
    for (const Pair& p : kPairs) {
        BitmapPtr source = make_source(p, 4, 1);
        BitmapPtr destination = make_destination(p, 3, 1);
        RBM_BlitScaled(source.get(), destination.get(), 0, 0, 3, 0, 0, 0, 2, 0);
        // Here n = 2 and t = 3, so the error starts at 4. After the first pixel it steps twice, to
        // column 2, and after the second once, to column 3; column 1 is never taken.
        const int taken[3] = {0, 2, 3};
        for (int x = 0; x < 3; ++x) {
            const uint8_t* d = RBM_Row(destination.get(), 0) + x * p.destinationBytes;
            EXPECT_EQ(
                std::vector<uint8_t>(d, d + p.destinationBytes), converted(p, source.get(), taken[x], 0))
                << p.name << " column " << x;
        }
    }
}

TEST(BlitScaled, EveryDestinationPixelTakesTheSteppedSourcePixel)
{
    // On a 12 x 10 source and a 16 x 12 destination.
    const Corners cases[] = {
        {0, 0, 3, 3, 0, 0, 6, 6}, // 4 onto 7
        {0, 0, 6, 6, 0, 0, 3, 3}, // 7 onto 4
        {0, 0, 11, 9, 0, 0, 2, 1}, // much smaller
        {2, 2, 2, 2, 0, 0, 15, 11}, // one source pixel over the whole destination
        {0, 0, 11, 0, 0, 5, 15, 5}, // one row onto one row
        {0, 0, 11, 9, 4, 0, 4, 11}, // one destination column: every row takes column 0
        {0, 0, 11, 9, 0, 3, 15, 3}, // one destination row: every column takes row 0
        {0, 0, 11, 9, 7, 7, 7, 7}, // one destination pixel
        {0, 0, 11, 9, 15, 0, 0, 11}, // mirrored left to right
        {0, 0, 11, 9, 0, 11, 15, 0}, // mirrored top to bottom
        {11, 9, 0, 0, 0, 0, 15, 11}, // the source walked backwards
        {0, 0, 5, 4, 0, 0, 11, 9}, // exact doubling
        {1, 1, 5, 4, 3, 1, 12, 8}, // exact doubling at odd offsets
        {0, 0, 5, 4, -3, -1, 8, 8}, // doubling off the top left: the first visible column is a right half
        {0, 0, 5, 4, 7, 5, 18, 14}, // doubling off the bottom right
        {-2, -1, 3, 3, 0, 0, 11, 9}, // doubling of a source partly off its top left
        {0, 0, 7, 7, -5, -4, 10, 7}, // destination off its top left
        {0, 0, 7, 7, 8, 6, 30, 20}, // destination off its bottom right
        {-4, -3, 8, 9, 0, 0, 15, 11}, // source off its top left
        {6, 5, 20, 20, 0, 0, 15, 11}, // source off its bottom right
        {0, 0, 7, 7, 16, 0, 20, 5}, // wholly right of the destination
        {0, 0, 7, 7, -9, 0, -1, 5}, // wholly left of the destination
        {12, 0, 20, 5, 0, 0, 15, 11}, // the source wholly outside
        {0, 0, 11, 9, -30000, -30000, 30000, 30000}, // huge: only a small part is visible
    };
    for (const Pair& p : kPairs)
        for (const Corners& c : cases) {
            // Both bitmaps are made anew for each case, so no pixel left by an earlier copy can
            // pass for one drawn by this case.
            BitmapPtr source = make_source(p, 12, 10);
            BitmapPtr destination = make_destination(p, 16, 12);
            RBM_BlitScaled(
                source.get(), destination.get(), c.sx0, c.sy0, c.sx1, c.sy1, c.dx0, c.dy0, c.dx1, c.dy1);
            expect_stepped(p, source.get(), destination.get(), c);
        }
}

TEST(BlitScaled, AMirroredDestinationReceivesThePictureMirrored)
{
    // With one byte per pixel, a column number is also the byte offset in its row, so the check
    // below can index rows directly.
    const Pair& p = kPairs[0];
    BitmapPtr source = make_source(p, 320, 240);
    BitmapPtr destination = make_destination(p, 640, 480);
    RBM_BlitScaled(source.get(), destination.get(), 0, 0, 319, 239, 639, 0, 0, 479);
    // An odd stride samples both the upper and the lower row of the doubled pairs: rows 0, 7, 14
    // and so on. The walk starts at column 639, so column x is at place 639 - x and takes half of
    // that.
    for (int y = 0; y < 480; y += 7)
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(RBM_Row(destination.get(), y)[x], RBM_Row(source.get(), y / 2)[(639 - x) / 2])
                << x << "," << y;
}

// With equal sizes t equals n, so the error starts at n, drops to -n with one step and returns to
// n. Each destination pixel thus moves on by exactly one source pixel, which is a plain copy.
TEST(BlitScaled, EqualSizesGiveExactlyTheRectangleCopy)
{
    const Corners cases[] = {
        {1, 2, 6, 5, 3, 1, 8, 4}, {6, 5, 1, 2, 8, 4, 3, 1}, // both corner pairs backwards: the same pixels
        {0, 0, 11, 9, -4, -3, 7, 6}, // cut at the destination's top left
        {0, 0, 0, 0, 15, 11, 15, 11}, // one pixel
    };
    for (const Pair& p : kPairs)
        for (const Corners& c : cases) {
            BitmapPtr source = make_source(p, 12, 10);
            BitmapPtr scaled = make_destination(p, 16, 12);
            BitmapPtr copied = make_destination(p, 16, 12);
            RBM_BlitScaled(
                source.get(), scaled.get(), c.sx0, c.sy0, c.sx1, c.sy1, c.dx0, c.dy0, c.dx1, c.dy1);
            // The rectangle copy takes a top left corner and a size, so the smaller coordinate of
            // each pair is its origin and the difference plus one its extent: 1..6 is 6 wide. When
            // both pairs of an axis run backwards, the two reversals cancel out and the same
            // pixels meet.
            const auto lo = [](int16_t a, int16_t b) { return static_cast<int16_t>(std::min(a, b)); };
            RBM_BlitRect(source.get(), copied.get(), lo(c.sx0, c.sx1), lo(c.sy0, c.sy1), lo(c.dx0, c.dx1),
                lo(c.dy0, c.dy1), static_cast<int16_t>(std::abs(c.sx1 - c.sx0) + 1),
                static_cast<int16_t>(std::abs(c.sy1 - c.sy0) + 1));
            EXPECT_EQ(0, std::memcmp(scaled->pixels, copied->pixels, RBM_PixelBytes(scaled.get())))
                << p.name << " " << describe(c);
            // Pairs that go through a pen table are compared only with the rectangle copy here.
            if (!p.entryBytes)
                expect_stepped(p, source.get(), scaled.get(), c);
        }
}

TEST(BlitScaled, CopiesOnlyTheKindsWithARowLoop)
{
    // The kinds expected to change the destination; for every other combination of the five
    // formats the destination must keep all its bytes.
    const std::set<BlitKind> copying = {0, 1, 5, 10};
    const uint32_t flags[5] = {RBMF_CHUNKY | RBMF_OWNPALETTE | RBMF_PENS16, RBMF_CHUNKY | RBMF_16BIT,
        RBMF_CHUNKY | RBMF_24BIT, RBMF_CHUNKY | RBMF_32BIT, RBMF_OWNPALETTE};
    const int16_t depths[5] = {8, 16, 24, 32, 4};
    for (int s = 0; s < 5; ++s)
        for (int d = 0; d < 5; ++d) {
            BitmapPtr source(RBM_AllocBitmap(6, 4, depths[s], flags[s] | RBMF_ROWTABLES));
            BitmapPtr destination(RBM_AllocBitmap(12, 8, depths[d], flags[d] | RBMF_ROWTABLES));
            ASSERT_TRUE(source && destination);
            // Setting the lowest bit keeps every source byte from being 0, and the same is done to
            // the pen table below, so that copied pixels stand out from a blank destination.
            for (uint64_t i = 0; i < RBM_PixelBytes(source.get()); ++i)
                source->pixels[i] = static_cast<uint8_t>(i | 1);
            if (source->penTable)
                for (int i = 0; i < source->penTableSize; ++i)
                    source->penTable[i] = static_cast<uint8_t>(i | 1);
            const std::vector<uint8_t> before(
                destination->pixels, destination->pixels + RBM_PixelBytes(destination.get()));
            const BlitKind kind = RBM_GetBlitKind(source.get(), destination.get());
            // The 6 x 4 source is spread over 9 x 7 pixels, so the sizes differ on both axes and
            // the copy really has to scale.
            RBM_BlitScaled(source.get(), destination.get(), 0, 0, 5, 3, 0, 0, 8, 6);
            const std::vector<uint8_t> after(
                destination->pixels, destination->pixels + RBM_PixelBytes(destination.get()));
            EXPECT_EQ(after != before, copying.count(kind) == 1) << "kind " << kind;
        }
}

TEST(BlitScaled, CopiesNothingWithoutRowOffsetsOnBothBitmaps)
{
    struct Case {
        uint32_t sourceExtra, destinationExtra;
        bool copies;
    };
    const Case cases[] = {
        {RBMF_ROWTABLES, RBMF_ROWTABLES, true},
        {0, RBMF_ROWTABLES, false},
        {RBMF_ROWTABLES, 0, false},
    };
    const Pair& p = kPairs[1];
    for (const Case& c : cases) {
        BitmapPtr source(RBM_AllocBitmap(4, 4, 16, p.sourceFlags | c.sourceExtra));
        std::memset(source->pixels, 0x11, RBM_PixelBytes(source.get()));
        BitmapPtr destination = make_destination(p, 8, 8, c.destinationExtra);
        RBM_BlitScaled(source.get(), destination.get(), 0, 0, 3, 3, 0, 0, 6, 6);
        // The first pixel is enough: the stepping takes source pixel (0, 0) there, and every
        // source byte is 0x11.
        EXPECT_EQ(RBM_Row(destination.get(), 0)[0], c.copies ? 0x11 : 0x5A)
            << c.sourceExtra << "/" << c.destinationExtra;
    }
}

namespace {

// An open 16-bit screen on the memory display device, with off-screen surface bitmaps.
class ScaledSurfaces : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The scripted system and the memory device keep state between tests, so both are reset
        // before the screen is opened.
        scripted_os_reset();
        memory_ddraw_reset();
        gMainWindow = 0;
        gDisplay = GUI_OpenScreen(64, 48, 16, VIDEO_DOUBLE | VIDEO_ASKED40 | VIDEO_DIRECT3D);
        ASSERT_NE(gDisplay, nullptr);
    }
    // The test framework calls this even when opening the screen or the test itself has failed.
    void TearDown() override { GUI_CloseScreen(1); }

    // With RBMF_SURFACE as extra the bitmap asks for a device surface, with 0 it lies in ordinary
    // memory; the pixel format is the same, so results can be compared directly.
    static BitmapPtr bitmap(int16_t w, int16_t h, uint32_t extra)
    {
        return BitmapPtr(
            RBM_AllocBitmap(w, h, 16, RBMF_CHUNKY | RBMF_16BIT | RBMF_ROWTABLES | RBMF_NOMASK | extra));
    }
    static void write(RBM* b, uint16_t seed)
    {
        // The result 2 is treated as a failed lock, and returning here keeps the loops from
        // writing through pixels that were not made available.
        ASSERT_NE(RBM_LockBitmaps(nullptr, b), 2);
        for (int y = 0; y < b->height; ++y)
            for (int x = 0; x < b->width; ++x) {
                // In a 64 x 48 bitmap no two pixels share a value: 37 and 1021 have no common
                // factor, and with seed 9 the largest value is 9 + 63 * 37 + 47 * 1021 = 50327,
                // which fits in 16 bits.
                const auto v = static_cast<uint16_t>(seed + x * 37 + y * 1021);
                std::memcpy(RBM_Row(b, y) + 2 * x, &v, 2);
            }
        RBM_UnlockBitmaps(nullptr, b);
    }
    static std::vector<uint16_t> read(RBM* b)
    {
        std::vector<uint16_t> out;
        // A fatal assertion cannot be used in a function that returns a value, so a failed lock is
        // only recorded here. Pixels are gathered row by row, which leaves row padding out and
        // lets bitmaps of different row lengths be compared.
        EXPECT_NE(RBM_LockBitmaps(nullptr, b), 2);
        for (int y = 0; y < b->height; ++y)
            for (int x = 0; x < b->width; ++x) {
                uint16_t v;
                std::memcpy(&v, RBM_Row(b, y) + 2 * x, 2);
                out.push_back(v);
            }
        RBM_UnlockBitmaps(nullptr, b);
        return out;
    }
};

} // namespace

TEST_F(ScaledSurfaces, TheDevicesStretchAndTheMemoryPathGiveTheSamePixels)
{
    struct Case {
        const char* what;
        Corners c;
    };
    // The exact doubling of the loading picture and a doubled part at an offset.
    const Case cases[] = {
        {"the whole of 32 x 24 onto 64 x 48", {0, 0, 31, 23, 0, 0, 63, 47}},
        {"a part doubled at an offset", {3, 2, 12, 9, 5, 7, 24, 22}},
    };
    for (const Case& k : cases) {
        const Corners& c = k.c;
        BitmapPtr surfaceSource = bitmap(32, 24, RBMF_SURFACE), memorySource = bitmap(32, 24, 0);
        BitmapPtr surfaceDestination = bitmap(64, 48, RBMF_SURFACE), memoryDestination = bitmap(64, 48, 0);
        // The flag is checked because the comparison means little if the source is not a surface
        // and both copies run in memory.
        ASSERT_TRUE(surfaceSource && surfaceDestination && (surfaceSource->flags & RBMF_SURFACE));
        for (RBM* b : {surfaceSource.get(), memorySource.get()})
            write(b, 5);
        // The same background on both destinations makes the comparison cover the pixels around
        // the copy too. The second case puts 10 x 8 source pixels onto 20 x 16, and the rest must
        // keep seed 9.
        for (RBM* b : {surfaceDestination.get(), memoryDestination.get()})
            write(b, 9);
        RBM_BlitScaled(surfaceSource.get(), surfaceDestination.get(), c.sx0, c.sy0, c.sx1, c.sy1, c.dx0,
            c.dy0, c.dx1, c.dy1);
        RBM_BlitScaled(memorySource.get(), memoryDestination.get(), c.sx0, c.sy0, c.sx1, c.sy1, c.dx0, c.dy0,
            c.dx1, c.dy1);
        const std::vector<uint16_t> device = read(surfaceDestination.get()),
                                    memory = read(memoryDestination.get());
        EXPECT_EQ(device, memory) << k.what;
        EXPECT_NE(memory, read(bitmap(64, 48, 0).get())) << k.what;
        // A surface source onto a memory destination takes the memory path: the same pixels again.
        BitmapPtr mixed = bitmap(64, 48, 0);
        write(mixed.get(), 9);
        RBM_BlitScaled(
            surfaceSource.get(), mixed.get(), c.sx0, c.sy0, c.sx1, c.sy1, c.dx0, c.dy0, c.dx1, c.dy1);
        EXPECT_EQ(read(mixed.get()), memory) << k.what;
    }
}

TEST_F(ScaledSurfaces, TheDeviceRefusesRectanglesThatLeaveASurfaceOrRunBackwards)
{
    struct Case {
        const char* what;
        Corners c;
        bool copies;
    };
    const Case cases[] = {
        {"inside", {0, 0, 7, 7, 0, 0, 15, 15}, true},
        {"the destination's last pixel", {0, 0, 7, 7, 48, 32, 63, 47}, true},
        {"one past the destination", {0, 0, 7, 7, 49, 33, 64, 48}, false},
        {"off the destination's top left", {0, 0, 7, 7, -1, 0, 14, 15}, false},
        {"off the source's right", {1, 0, 8, 7, 0, 0, 15, 15}, false},
        {"a mirrored destination", {0, 0, 7, 7, 15, 0, 0, 15}, false},
    };
    for (const Case& k : cases) {
        const Corners& c = k.c;
        BitmapPtr source = bitmap(8, 8, RBMF_SURFACE), destination = bitmap(64, 48, RBMF_SURFACE);
        write(source.get(), 5);
        write(destination.get(), 9);
        // Taken before both calls below, so a refused case must come through the direct device
        // copy and the general copy without one changed pixel.
        const std::vector<uint16_t> before = read(destination.get());
        EXPECT_EQ(RBM_BlitScaledSurface(
                      source.get(), destination.get(), c.sx0, c.sy0, c.sx1, c.sy1, c.dx0, c.dy0, c.dx1, c.dy1)
                == DD_OK,
            k.copies)
            << k.what;
        // Between two surfaces the general copy must not fall back to cutting or mirroring in
        // memory when the device refuses. Columns 49..64 pass the last column, 63, by one, and the
        // whole copy is dropped.
        RBM_BlitScaled(
            source.get(), destination.get(), c.sx0, c.sy0, c.sx1, c.sy1, c.dx0, c.dy0, c.dx1, c.dy1);
        EXPECT_EQ(read(destination.get()) != before, k.copies) << k.what;
    }
}

TEST(ScaleSpans, EachRowLoopCutsItsRowToBothBitmaps)
{
    struct Case {
        int16_t dx0, dx1, sx0, sx1, sourceRow, destinationRow;
    };
    const Case cases[] = {
        {0, 7, 0, 3, 0, 0}, // doubling
        {-2, 9, 0, 3, 1, 2}, // off both ends of the destination
        {7, 0, -1, 4, 1, 2}, // mirrored, the source off its left
        {0, 7, 0, 3, 4, 0}, // a source row past the source: nothing
        {0, 7, 0, 3, 0, -1}, // a destination row above the destination: nothing
    };
    using Span = void (*)(const RBM*, RBM*, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t);
    // In the order of kPairs, so that each function runs on bitmaps of its own formats.
    const Span spans[5]
        = {RBM_ScaleSpan8, RBM_ScaleSpan16, RBM_ScaleSpan24, RBM_ScaleSpan8To16, RBM_ScaleSpan8To24};
    for (int i = 0; i < 5; ++i) {
        const Pair& p = kPairs[i];
        for (const Case& c : cases) {
            BitmapPtr source = make_source(p, 4, 4);
            BitmapPtr destination = make_destination(p, 8, 4);
            // The destination columns come before the source columns here, unlike in the scaled
            // copy. In the mirrored case columns 7 and 0 would take source columns -1 and 4, both
            // outside the 4 wide source, so they keep the filler while the six between are drawn.
            spans[i](
                source.get(), destination.get(), c.dx0, c.dx1, c.sx0, c.sx1, c.sourceRow, c.destinationRow);
            // One row is described as corners of equal height, so the model yields a single row.
            // Source row 4 is past the last row, 3, and destination row -1 puts every visible row
            // after the walk; in both cases the whole destination is expected to keep its filler.
            const Corners corners
                = {c.sx0, c.sourceRow, c.sx1, c.sourceRow, c.dx0, c.destinationRow, c.dx1, c.destinationRow};
            expect_stepped(p, source.get(), destination.get(), corners);
        }
    }
}
