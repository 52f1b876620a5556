#include "graphics2d/fills.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "graphics2d/bitmap.h"
#include "graphics2d/bitmap_alloc.h"
#include "graphics2d/hooks.h"
#include "graphics2d/pen_tables.h"
#include "graphics2d/pixel_access.h"
#include "graphics2d/screen.h"
#include "platform/ddraw/faulty_ddraw.h"
#include "platform/ddraw/memory_ddraw.h"
#include "platform/os/scripted_os.h"
#include "script/story_base.h"
#include "tests/graphics2d/test_screen.h"

namespace {

constexpr int16_t kPen = 9;

// The four chunky formats and planar, by their format code.
struct Format {
    const char* name;
    int16_t depth;
    uint32_t flags;
    // The bytes pen 9 gives a pixel (see give_pen_a_colour).
    std::vector<uint8_t> penBytes;
};

const Format kChunky[] = {
    {"8-bit", 8, RBMF_CHUNKY, {9}},
    {"16-bit", 16, RBMF_CHUNKY | RBMF_16BIT, {0x10, 0xF8}},
    {"24-bit", 24, RBMF_CHUNKY | RBMF_24BIT, {0x33, 0x22, 0x11}},
    {"32-bit", 32, RBMF_CHUNKY | RBMF_32BIT, {0x33, 0x22, 0x11}},
};

// Pen 9 of a true-colour bitmap's palette: red 0xFF/0x11, green 0/0x22, blue 0x80/0x33 (16-bit/deeper),
// so that its 5-6-5 pixel is 0xF810 and its 24-bit pixel the bytes 0x33, 0x22, 0x11. Without a screen,
// 16-bit pixels are 5-6-5 and deeper ones blue, green, red.
void give_pen_a_colour(RBM* bitmap)
{
    if (!bitmap->palette)
        return;
    bitmap->palette[0] = (bitmap->palette[0] & RBMP_KINDMASK) | (16u << 16);
    uint32_t* entry = RBM_PaletteEntry(bitmap->palette, kPen);
    const bool sixteen = bitmap->depth == 16;
    entry[0] = sixteen ? 0xFFFFFFFF : 0x11111111;
    entry[1] = sixteen ? 0 : 0x22222222;
    entry[2] = sixteen ? 0x80808080 : 0x33333333;
}

BitmapPtr make(const Format& f, int16_t w, int16_t h, uint32_t extra = 0)
{
    BitmapPtr b(RBM_AllocBitmap(w, h, f.depth, f.flags | extra));
    if (b)
        give_pen_a_colour(b.get());
    return b;
}

uint8_t* pixel(const RBM* b, int x, int y)
{
    return b->pixels + y * b->rowStep + x * b->bytesPerPixel;
}

void fill_pattern(RBM* b, uint8_t seed = 1)
{
    for (uint64_t i = 0; i < RBM_PixelBytes(b); ++i)
        b->pixels[i] = static_cast<uint8_t>(i * 7 + seed) | 0x80; // never 0
}

std::vector<uint8_t> all_bytes(const RBM* b)
{
    return std::vector<uint8_t>(b->pixels, b->pixels + RBM_PixelBytes(b));
}

struct Rect {
    int x, y, w, h;
    bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// Rectangles on a 16 x 8 bitmap, with the boundaries the fills and copies cut at and the values on both
// sides of them: the left and top edge (-1, 0, 1), the right and bottom edge (the last pixel, one past
// it), empty and one-pixel sizes, and widths around the 4-pixel groups of the 8-bit fill.
const Rect kRects[] = {
    {0, 0, 16, 8}, // the whole bitmap
    {-1, 0, 4, 2}, // one column off the left
    {0, -1, 4, 2}, // one row off the top
    {1, 1, 4, 2},
    {15, 7, 1, 1}, // the last pixel
    {15, 7, 2, 2}, // one past the right and the bottom
    {16, 0, 2, 2}, // wholly right of the bitmap
    {14, 6, 3, 3}, // half outside the bottom right
    {-20, -20, 10, 10}, // wholly outside above and left
    {-3, -2, 40, 30}, // larger than the bitmap on every side
    {2, 2, 0, 3}, // no width
    {2, 2, 3, 0}, // no height
    {2, 2, -3, 2}, // a negative width
    {3, 3, 1, 1}, // one pixel
    {1, 0, 3, 1}, // widths around a 4-pixel group
    {1, 1, 4, 1},
    {1, 2, 5, 1},
    {1, 3, 6, 1}, // one word and two single bytes
    {1, 4, 7, 1},
};

std::string describe(const Rect& r)
{
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x"
        + std::to_string(r.h);
}

} // namespace

namespace {

// Rows on a 40 x 4 bitmap around the 16-pixel blocks that the 16- and 32-bit fills store at once.
const Rect kLongRows[] = {
    {1, 0, 15, 1}, {1, 1, 16, 1}, {1, 2, 17, 1}, {-1, 3, 42, 1}, // two blocks and a tail, cut at both ends
};

// Fills each rectangle on a bitmap of the pattern and checks every byte: the pen's bytes inside the
// rectangle cut to the bitmap, the pattern elsewhere (the fourth byte of a 32-bit pixel, and the padding
// of each row, included).
void expect_fills(const Format& f, int16_t w, int16_t h, const Rect* rects, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const Rect& r = rects[i];
        BitmapPtr b = make(f, w, h);
        ASSERT_TRUE(b) << f.name;
        fill_pattern(b.get());
        const std::vector<uint8_t> before = all_bytes(b.get());
        RBM_RectFill(b.get(), static_cast<int16_t>(r.x), static_cast<int16_t>(r.y), static_cast<int16_t>(r.w),
            static_cast<int16_t>(r.h), kPen);
        for (size_t at = 0; at < before.size(); ++at) {
            const int y = static_cast<int>(at / b->rowStep),
                      x = static_cast<int>(at % b->rowStep) / b->bytesPerPixel;
            const int k = static_cast<int>(at % b->rowStep) % b->bytesPerPixel;
            const bool filled = x < w && r.contains(x, y) && k < static_cast<int>(f.penBytes.size());
            ASSERT_EQ(b->pixels[at], filled ? f.penBytes[k] : before[at])
                << f.name << " " << describe(r) << " at " << x << "," << y << " byte " << k;
        }
    }
}

} // namespace

TEST(RectFill, FillsTheRectangleCutToTheBitmapInEveryChunkyFormat)
{
    for (const Format& f : kChunky) {
        expect_fills(f, 16, 8, kRects, std::size(kRects));
        expect_fills(f, 40, 4, kLongRows, std::size(kLongRows));
    }
}

TEST(RectFill, LeavesPlanarBitmapsAsTheyAre)
{
    for (const Rect& r : {Rect {0, 0, 16, 8}, Rect {1, 1, 1, 1}, Rect {-1, -1, 3, 3}}) {
        BitmapPtr b(RBM_AllocBitmap(16, 8, 4, RBMF_OWNPALETTE));
        ASSERT_TRUE(b);
        fill_pattern(b.get());
        const std::vector<uint8_t> before = all_bytes(b.get());
        RBM_RectFill(b.get(), static_cast<int16_t>(r.x), static_cast<int16_t>(r.y), static_cast<int16_t>(r.w),
            static_cast<int16_t>(r.h), 5);
        EXPECT_EQ(all_bytes(b.get()), before) << describe(r);
    }
}

namespace {

// Source values of one format at columns 0.. of a one-row source, and whether the keyed copy takes each.
struct KeyedCase {
    const char* name;
    int16_t depth;
    uint32_t flags;
    int bytes;
    std::vector<std::vector<uint8_t>> values;
    std::vector<bool> copied;
};

} // namespace

TEST(BlitKeyed, LeavesOutTheSourcePixelsOfValueZero)
{
    const KeyedCase cases[] = {
        {"8-bit", 8, RBMF_CHUNKY, 1, {{0}, {1}, {255}}, {false, true, true}},
        {"16-bit", 16, RBMF_CHUNKY | RBMF_16BIT, 2, {{0, 0}, {1, 0}, {0, 1}, {0xFF, 0xFF}},
            {false, true, true, true}},
        {"24-bit", 24, RBMF_CHUNKY | RBMF_24BIT, 3, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
            {false, true, true, true}},
        // The fourth byte does not count: a pixel whose first three bytes are 0 is left out.
        {"32-bit", 32, RBMF_CHUNKY | RBMF_32BIT, 4, {{0, 0, 0, 0}, {0, 0, 0, 7}, {1, 0, 0, 0}, {0, 0, 1, 7}},
            {false, false, true, true}},
    };
    for (const KeyedCase& c : cases) {
        const int16_t n = static_cast<int16_t>(c.values.size());
        BitmapPtr source(RBM_AllocBitmap(n, 1, c.depth, c.flags | RBMF_NOMASK));
        BitmapPtr destination(RBM_AllocBitmap(n, 1, c.depth, c.flags));
        for (int i = 0; i < n; ++i)
            std::memcpy(pixel(source.get(), i, 0), c.values[i].data(), c.bytes);
        std::memset(destination->pixels, 0xAA, RBM_PixelBytes(destination.get()));
        RBM_BlitKeyed(source.get(), destination.get(), 0, 0, 0, 0, n, 1);
        for (int i = 0; i < n; ++i) {
            const uint8_t* d = pixel(destination.get(), i, 0);
            for (int k = 0; k < c.bytes; ++k) {
                // A copied 32-bit pixel takes the first three bytes; the fourth stays.
                const bool takes = c.copied[i] && k < (c.depth == 32 ? 3 : c.bytes);
                EXPECT_EQ(d[k], takes ? c.values[i][k] : 0xAA) << c.name << " pixel " << i << " byte " << k;
            }
        }
    }
}

TEST(BlitKeyed, PensGoThroughTheSourcesPenTableAndPenZeroKeepsTheDestination)
{
    struct Case {
        const char* name;
        uint32_t penFlag;
        int16_t depth;
        uint32_t flags;
        int entryBytes;
        bool copies;
    };
    const Case cases[] = {
        {"8 to 16", RBMF_PENS16, 16, RBMF_CHUNKY | RBMF_16BIT, 2, true},
        {"8 to 24", RBMF_PENS24, 24, RBMF_CHUNKY | RBMF_24BIT, 3, true},
        {"8 to 32 copies nothing", RBMF_PENS24, 32, RBMF_CHUNKY | RBMF_32BIT, 3, false},
        // A pen table of the other entry size is not read.
        {"8 to 16 without 2-byte entries", RBMF_PENS24, 16, RBMF_CHUNKY | RBMF_16BIT, 2, false},
    };
    for (const Case& c : cases) {
        BitmapPtr source(RBM_AllocBitmap(4, 1, 8, RBMF_CHUNKY | RBMF_OWNPALETTE | c.penFlag));
        BitmapPtr destination(RBM_AllocBitmap(4, 1, c.depth, c.flags));
        ASSERT_TRUE(source && destination && source->penTable) << c.name;
        for (int i = 0; i < source->penTableSize; ++i)
            source->penTable[i] = static_cast<uint8_t>(0x40 + i);
        const uint8_t pens[4] = {0, 1, 0, 200};
        std::memcpy(source->pixels, pens, 4);
        std::memset(destination->pixels, 0xAA, RBM_PixelBytes(destination.get()));
        RBM_BlitKeyed(source.get(), destination.get(), 0, 0, 0, 0, 4, 1);
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < c.entryBytes; ++k) {
                const uint8_t want
                    = c.copies && pens[i] ? source->penTable[c.entryBytes * pens[i] + k] : 0xAA;
                EXPECT_EQ(pixel(destination.get(), i, 0)[k], want) << c.name << " pixel " << i;
            }
    }
}

TEST(BlitKeyed, CopiesOnlyTheKindsWithAKeyedLoop)
{
    const std::set<BlitKind> copying = {0, 2, 5, 10, 24};
    const uint32_t flags[5] = {RBMF_CHUNKY | RBMF_OWNPALETTE | RBMF_PENS24, RBMF_CHUNKY | RBMF_16BIT,
        RBMF_CHUNKY | RBMF_24BIT, RBMF_CHUNKY | RBMF_32BIT, RBMF_OWNPALETTE};
    const int16_t depths[5] = {8, 16, 24, 32, 4};
    for (int s = 0; s < 5; ++s)
        for (int d = 0; d < 5; ++d) {
            BitmapPtr source(RBM_AllocBitmap(12, 6, depths[s], flags[s]));
            BitmapPtr destination(RBM_AllocBitmap(12, 6, depths[d], flags[d]));
            ASSERT_TRUE(source && destination);
            fill_pattern(source.get());
            if (source->penTable)
                for (int i = 0; i < source->penTableSize; ++i)
                    source->penTable[i] = static_cast<uint8_t>(255 - i);
            const std::vector<uint8_t> before = all_bytes(destination.get());
            const BlitKind kind = RBM_GetBlitKind(source.get(), destination.get());
            RBM_BlitKeyed(source.get(), destination.get(), 1, 2, 3, 1, 7, 3);
            EXPECT_EQ(all_bytes(destination.get()) != before, copying.count(kind) == 1) << "kind " << kind;
        }
}

TEST(BlitKeyed, ThePixelValuesDecideNotTheMaskMadeBeforeThem)
{
    // Drawn after it was made, the source keeps the mask of its blank pixels; every pen but 0 still copies,
    // and a mask bit over pen 0 copies nothing.
    BitmapPtr source(RBM_AllocBitmap(4, 1, 8, RBMF_CHUNKY));
    BitmapPtr destination(RBM_AllocBitmap(4, 1, 8, RBMF_CHUNKY));
    ASSERT_TRUE(source && source->mask);
    const uint8_t pens[4] = {5, 6, 7, 0};
    std::memcpy(source->pixels, pens, 4);
    source->mask[0] = 0x10; // only column 3, the pen 0
    std::memset(destination->pixels, 0xAA, 4);
    RBM_BlitKeyed(source.get(), destination.get(), 0, 0, 0, 0, 4, 1);
    const uint8_t want[4] = {5, 6, 7, 0xAA};
    EXPECT_EQ(0, std::memcmp(destination->pixels, want, 4));
}

TEST(BlitKeyed, ClipsToBothBitmaps)
{
    struct Case {
        int16_t sx, sy, dx, dy, w, h;
        Rect changed; // the destination rectangle that receives the source
    };
    const Case cases[] = {
        {0, 0, -3, -2, 8, 6, {0, 0, 5, 4}}, // destination off the top left
        {4, 4, 10, 6, 20, 20, {10, 6, 6, 2}}, // off the bottom right of both
        {-2, 0, 0, 0, 4, 1, {2, 0, 2, 1}}, // source off its left
        {0, -1, 0, 0, 2, 3, {0, 1, 2, 2}}, // source off its top
        {14, 0, 0, 0, 4, 1, {0, 0, 2, 1}}, // source off its right
        {0, 0, 16, 0, 4, 4, {0, 0, 0, 0}}, // wholly outside
        {0, 0, 3, 3, 0, 2, {0, 0, 0, 0}}, // no width
        {0, 0, 3, 3, 1, 1, {3, 3, 1, 1}}, // one pixel
        {0, 0, 15, 7, 1, 1, {15, 7, 1, 1}}, // the last pixel
    };
    for (const Format& f : kChunky) {
        for (const Case& c : cases) {
            BitmapPtr source(RBM_AllocBitmap(16, 8, f.depth, f.flags | RBMF_NOMASK));
            BitmapPtr destination(RBM_AllocBitmap(16, 8, f.depth, f.flags));
            std::memset(source->pixels, 9, RBM_PixelBytes(source.get()));
            RBM_BlitKeyed(source.get(), destination.get(), c.sx, c.sy, c.dx, c.dy, c.w, c.h);
            const int copied = f.depth == 32 ? 3 : f.depth / 8;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 16; ++x)
                    for (int k = 0; k < f.depth / 8; ++k)
                        ASSERT_EQ(
                            pixel(destination.get(), x, y)[k], c.changed.contains(x, y) && k < copied ? 9 : 0)
                            << f.name << " " << x << "," << y << " case " << c.dx << "," << c.dy;
        }
    }
}

namespace {

// A one-plane template of 32 x 2 whose bits are given row by row as 32-bit words, leftmost pixel in the
// top bit.
BitmapPtr make_template(uint32_t row0, uint32_t row1 = 0)
{
    BitmapPtr t(RBM_AllocBitmap(32, 2, 1, RBMF_OWNPALETTE));
    const uint32_t rows[2] = {row0, row1};
    for (int r = 0; r < 2; ++r)
        for (int b = 0; b < 4; ++b)
            t->pixels[r * t->rowStep + b] = static_cast<uint8_t>(rows[r] >> (24 - 8 * b));
    return t;
}

} // namespace

TEST(BltTemplate, ReadsTheTemplatesBitsFromItsColumn)
{
    struct Case {
        int16_t tx;
        bool painted;
    };
    // Only pixel 13 is set: bit 2 of byte 1.
    BitmapPtr t = make_template(0x80000000u >> 13);
    EXPECT_EQ(t->pixels[1], 0x04);
    const Case cases[] = {{12, false}, {13, true}, {14, false}};
    for (const Case& c : cases) {
        BitmapPtr d(RBM_AllocBitmap(4, 1, 8, RBMF_CHUNKY));
        RBM_BltTemplate(t.get(), d.get(), c.tx, 0, 0, 0, 1, 1, 200);
        EXPECT_EQ(d->pixels[0], c.painted ? 200 : 0) << "tx " << c.tx;
    }
}

TEST(BltTemplate, PaintsTheSetBitsInThePensValueOfEveryChunkyFormat)
{
    // Bits 0, 2 and 3 of the first row; the second row is clear.
    BitmapPtr t = make_template(0xB0000000u);
    for (const Format& f : kChunky) {
        BitmapPtr d = make(f, 6, 2);
        fill_pattern(d.get());
        const std::vector<uint8_t> before = all_bytes(d.get());
        RBM_BltTemplate(t.get(), d.get(), 0, 0, 1, 0, 5, 2, kPen);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 6; ++x) {
                const bool set = y == 0 && (x == 1 || x == 3 || x == 4);
                for (int k = 0; k < d->bytesPerPixel; ++k) {
                    const size_t at = static_cast<size_t>(pixel(d.get(), x, y) - d->pixels) + k;
                    const bool painted = set && k < static_cast<int>(f.penBytes.size());
                    EXPECT_EQ(d->pixels[at], painted ? f.penBytes[k] : before[at])
                        << f.name << " " << x << "," << y << " byte " << k;
                }
            }
    }
}

TEST(BltTemplate, SetsAndClearsEachPlaneByThePensBits)
{
    struct Case {
        int16_t pen;
        uint8_t before; // every plane's byte before
        uint8_t planes[4]; // the bit of pixel 2 in planes 0..3 after
    };
    const Case cases[] = {
        {5, 0xFF, {1, 0, 1, 0}}, {5, 0x00, {1, 0, 1, 0}}, {15, 0x00, {1, 1, 1, 1}}, {0, 0xFF, {0, 0, 0, 0}},
        {16, 0xFF, {0, 0, 0, 0}}, // bits above the depth are not drawn
    };
    BitmapPtr t = make_template(0x20000000u); // pixel 2
    for (const Case& c : cases) {
        for (const uint32_t layout : {0u, RBMF_INTERLEAVED}) {
            BitmapPtr d(RBM_AllocBitmap(16, 2, 4, RBMF_OWNPALETTE | layout));
            std::memset(d->pixels, c.before, RBM_PixelBytes(d.get()));
            RBM_BltTemplate(t.get(), d.get(), 0, 0, 0, 0, 16, 2, c.pen);
            for (int k = 0; k < 4; ++k) {
                const uint8_t byte = d->pixels[k * d->planeOffset];
                EXPECT_EQ((byte >> 5) & 1, c.planes[k]) << "pen " << c.pen << " plane " << k;
                // The other pixels of the byte keep their bits.
                EXPECT_EQ(byte & 0xDF, c.before & 0xDF) << "pen " << c.pen << " plane " << k;
            }
            // The second row's bits are clear: its pixels stay.
            EXPECT_EQ(d->pixels[d->rowStep], c.before) << "pen " << c.pen;
        }
    }
}

TEST(BltTemplate, ClipsToTheTemplateAndTheDestination)
{
    struct Case {
        int16_t tx, ty, dx, dy, w, h;
        Rect painted;
    };
    // Every bit of both rows set; the destination is 16 x 8.
    BitmapPtr t = make_template(0xFFFFFFFFu, 0xFFFFFFFFu);
    const Case cases[] = {
        {0, 0, -2, 0, 5, 1, {0, 0, 3, 1}}, // destination off its left
        {0, 0, 14, 7, 5, 5, {14, 7, 2, 1}}, // off the right and bottom
        {30, 0, 0, 0, 5, 2, {0, 0, 2, 2}}, // template off its right
        {-1, -1, 0, 0, 3, 3, {1, 1, 2, 2}}, // template off its top left
        {0, 1, 0, 0, 4, 2, {0, 0, 4, 1}}, // template off its bottom
        {0, 0, 16, 8, 4, 4, {0, 0, 0, 0}}, // wholly outside
        {0, 0, 5, 5, 1, 1, {5, 5, 1, 1}}, // one pixel
        {0, 0, 5, 5, 0, 1, {0, 0, 0, 0}}, // no width
    };
    for (const Case& c : cases) {
        BitmapPtr d(RBM_AllocBitmap(16, 8, 8, RBMF_CHUNKY));
        RBM_BltTemplate(t.get(), d.get(), c.tx, c.ty, c.dx, c.dy, c.w, c.h, 3);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(RBM_Row(d.get(), y)[x], c.painted.contains(x, y) ? 3 : 0)
                    << x << "," << y << " case " << c.tx << "," << c.ty << " at " << c.dx << "," << c.dy;
    }
}

namespace {

int gCacheEmptied = 0;

// An open 16-bit screen on the memory or the fault-injecting display device.
class SurfaceFills : public ::testing::Test {
protected:
    void SetUp() override
    {
        scripted_os_reset();
        memory_ddraw_reset();
        faulty_ddraw_reset();
        gMainWindow = 0;
        gScriptError = 0;
        gCacheEmptied = 0;
        gGraphicsHooks.markTextureCacheEmpty = [] { ++gCacheEmptied; };
    }
    void TearDown() override
    {
        GUI_CloseScreen(1);
        gDDraw = &kMemoryDDraw;
        gGraphicsHooks.markTextureCacheEmpty = nullptr;
    }
    RBM* open(uint32_t flags = 0)
    {
        gDisplay = GUI_OpenScreen(16, 8, 16, flags | VIDEO_DOUBLE | VIDEO_ASKED40 | VIDEO_DIRECT3D);
        if (!gDisplay)
            return nullptr;
        RBMPalette* palette = gDisplay->back->palette;
        palette[0] = (palette[0] & RBMP_KINDMASK) | (16u << 16);
        uint32_t* entry = RBM_PaletteEntry(palette, kPen);
        entry[0] = 0xFFFFFFFF;
        entry[2] = 0x80808080;
        RBM_FillPenTable16(gDisplay->back);
        return gDisplay->back;
    }
    static std::vector<uint16_t> pixels(RBM* b)
    {
        std::vector<uint16_t> out;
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

TEST_F(SurfaceFills, TheDeviceFillsWhatTheMemoryFillWould)
{
    RBM* back = open();
    ASSERT_NE(back, nullptr);
    for (const Rect& r : kRects) {
        RBM_RectFill(back, 0, 0, 16, 8, 0);
        BitmapPtr memory(RBM_AllocBitmap(16, 8, 16, RBMF_CHUNKY | RBMF_PENS16));
        RBM_SharePalette(back, memory.get());
        const auto x = static_cast<int16_t>(r.x), y = static_cast<int16_t>(r.y),
                   w = static_cast<int16_t>(r.w), h = static_cast<int16_t>(r.h);
        RBM_RectFill(back, x, y, w, h, kPen);
        RBM_RectFill(memory.get(), x, y, w, h, kPen);
        std::vector<uint16_t> want;
        for (int py = 0; py < 8; ++py)
            for (int px = 0; px < 16; ++px)
                want.push_back(r.contains(px, py) ? 0xF810 : 0);
        EXPECT_EQ(pixels(back), want) << describe(r);
        EXPECT_EQ(pixels(memory.get()), want) << describe(r);
        EXPECT_EQ(back->pixels, nullptr) << describe(r); // the device fill needs no lock
    }
    EXPECT_EQ(gScriptError, 0);
}

TEST_F(SurfaceFills, ALostSurfaceIsRestoredTheCacheEmptiedAndTheFillRepeated)
{
    gDDraw = &kFaultyDDraw;
    RBM* back = open();
    ASSERT_NE(back, nullptr);
    const int32_t fills = faulty_ddraw().colorFillCalls, restores = faulty_ddraw().restoreAllCalls;
    faulty_ddraw().colorFill = {DDERR_SURFACELOST};
    RBM_RectFill(back, 2, 1, 3, 2, kPen);
    EXPECT_EQ(faulty_ddraw().colorFillCalls - fills, 2);
    EXPECT_EQ(faulty_ddraw().restoreAllCalls - restores, 1);
    EXPECT_EQ(gCacheEmptied, 1);
    EXPECT_EQ(gScriptError, 1);
    EXPECT_EQ(pixels(back)[1 * 16 + 2], 0xF810);
}

TEST_F(SurfaceFills, FillRetriesAreBoundedAndOtherErrorsEndTheFill)
{
    struct Case {
        const char* what;
        std::deque<DDResult> answers;
        int32_t stayLost;
        int32_t fills, restores, emptied;
    };
    const Case cases[] = {
        {"a surface that stays lost",
            {DDERR_SURFACELOST, DDERR_SURFACELOST, DDERR_SURFACELOST, DDERR_SURFACELOST}, 100,
            kMaxRestores + 1, kMaxRestores, kMaxRestores},
        {"a failing restore", {DDERR_SURFACELOST}, 0, 1, 1, 0},
        {"another error", {DDERR_GENERIC}, 0, 1, 0, 0},
        {"still drawing is an error of its own", {DDERR_WASSTILLDRAWING}, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        gDDraw = &kFaultyDDraw;
        RBM* back = open();
        ASSERT_NE(back, nullptr) << c.what;
        faulty_ddraw_reset();
        gScriptError = 0;
        gCacheEmptied = 0;
        faulty_ddraw().colorFill = c.answers;
        faulty_ddraw().restoresThatStayLost = c.stayLost;
        if (std::string(c.what) == "a failing restore")
            faulty_ddraw().restoreAll = {DDERR_GENERIC};
        RBM_RectFill(back, 0, 0, 4, 4, kPen);
        EXPECT_EQ(faulty_ddraw().colorFillCalls, c.fills) << c.what;
        EXPECT_EQ(faulty_ddraw().restoreAllCalls, c.restores) << c.what;
        EXPECT_EQ(gCacheEmptied, c.emptied) << c.what;
        EXPECT_EQ(gScriptError, 1) << c.what;
        faulty_ddraw().restoresThatStayLost = 0;
        GUI_CloseScreen(1);
    }
}

TEST_F(SurfaceFills, TheTemplateLeavesACallersLockAndLocksAnUnlockedSurfaceForTheCall)
{
    RBM* back = open();
    ASSERT_NE(back, nullptr);
    BitmapPtr t = make_template(0xC0000000u);
    RBM_BltTemplate(t.get(), back, 0, 0, 3, 2, 2, 1, kPen);
    EXPECT_EQ(back->pixels, nullptr);
    ASSERT_NE(RBM_LockBitmaps(nullptr, back), 2);
    uint8_t* locked = back->pixels;
    RBM_BltTemplate(t.get(), back, 0, 0, 3, 3, 2, 1, kPen);
    EXPECT_EQ(back->pixels, locked);
    RBM_UnlockBitmaps(nullptr, back);
    const std::vector<uint16_t> got = pixels(back);
    for (int y : {2, 3})
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(got[y * 16 + x], (x == 3 || x == 4) ? 0xF810 : 0) << x << "," << y;
}
