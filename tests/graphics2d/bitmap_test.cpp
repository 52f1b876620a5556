/*
 * Checks how RBM_AllocBitmap turns a size, a depth and flags into a record with its layout and its
 * blocks: pixels, mask, palette, row and pen tables, surface record and name. Tables of cases
 * compare the computed fields, while other tests write pixels, share palettes or link bitmaps and
 * look at what follows. Ownership matters throughout, because a block reached from two places must
 * still be freed once; a size of 0 marks a palette or pen table that the bitmap only borrows. The
 * last test allocates nothing and checks the codes for pairs of formats.
 */
#include "graphics2d/bitmap.h"
#include "graphics2d/bitmap_alloc.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "graphics2d/bitmap_surface.h"
#include "system/memory.h"
#include "tests/graphics2d/test_screen.h"

namespace {

// The pointer frees the bitmap at the end of its scope and is null when the allocation was
// refused.
BitmapPtr alloc(int16_t w, int16_t h, int16_t d, uint32_t flags)
{
    return BitmapPtr(RBM_AllocBitmap(w, h, d, flags));
}

} // namespace

TEST(BitmapRecord, ViewRecordEndsAfterSurface)
{
    // A view is cut off right after its surface pointer, so a member placed after that one must
    // not be touched on a view.
    EXPECT_EQ(kViewRecordSize, offsetof(RBM, surface) + sizeof(void*));
    EXPECT_GT(kFullRecordSize, kViewRecordSize);
}

TEST(BitmapLayout, AllocationComputesTheLayout)
{
    struct Case {
        int16_t w, h, d;
        uint32_t flags;
        int16_t depth, bytesPerPixel, rowBytes, rowStep;
        int32_t planeSize, planeOffset;
        uint64_t pixelBytes;
    };
    // For 17 x 2 at 32 bits the width is padded to 32 pixels, so a row takes 128 bytes and the two
    // rows 256. planeSize counts one bit per pixel even when chunky: 32 / 8 * 2 = 8. Of the two 32
    // x 6 x 5 cases, the interleaved one steps 4 bytes to the next plane and 5 * 4 = 20 to the
    // next row; the other steps 24 and 4.
    const Case cases[] = {
        // Rows are always padded to 16 pixels.
        {1, 1, 8, RBMF_CHUNKY, 8, 1, 16, 16, 2, 16, 16},
        {1, 1, 16, RBMF_CHUNKY, 16, 2, 32, 32, 2, 32, 32},
        {1, 3, 1, 0, 1, 1, 2, 2, 6, 6, 6},
        {10, 4, 24, RBMF_CHUNKY, 24, 3, 48, 48, 8, 48, 48 * 4},
        {17, 2, 32, RBMF_CHUNKY, 32, 4, 128, 128, 8, 128, 256},
        // Interleaved planes: rowStep covers every plane of a row.
        {32, 6, 5, RBMF_INTERLEAVED, 5, 1, 4, 20, 24, 4, 5 * 24},
        {32, 6, 5, 0, 5, 1, 4, 4, 24, 24, 5 * 24},
        // A chunky depth is whole bytes.
        {8, 1, 12, RBMF_CHUNKY, 16, 2, 32, 32, 2, 32, 32},
    };
    for (const Case& c : cases) {
        BitmapPtr b = alloc(c.w, c.h, c.d, c.flags);
        ASSERT_TRUE(b) << c.w << "x" << c.h << "x" << c.d;
        EXPECT_EQ(b->depth, c.depth) << c.w << "x" << c.h << "x" << c.d;
        EXPECT_EQ(b->bytesPerPixel, c.bytesPerPixel);
        EXPECT_EQ(b->rowBytes, c.rowBytes);
        EXPECT_EQ(b->rowStep, c.rowStep);
        EXPECT_EQ(b->planeSize, c.planeSize);
        EXPECT_EQ(b->planeOffset, c.planeOffset);
        EXPECT_EQ(RBM_PixelBytes(b.get()), c.pixelBytes);
        ASSERT_NE(b->pixels, nullptr);
        // Covers the whole block, with the padding at the end of each row.
        for (uint64_t i = 0; i < c.pixelBytes; ++i)
            ASSERT_EQ(b->pixels[i], 0) << "pixels start cleared";
    }
}

TEST(BitmapLayout, DepthFlagsOverrideTheDepth)
{
    struct Case {
        int16_t d;
        uint32_t flags;
        int16_t depth;
        uint32_t depthFlags;
    };
    // A depth flag wins over the depth argument, and of two flags the deeper one counts, though
    // both stay set. Without a flag, a depth of 16 or 24 sets its own; 8 has none.
    const Case cases[] = {
        {16, RBMF_CHUNKY, 16, RBMF_16BIT},
        {24, RBMF_CHUNKY, 24, RBMF_24BIT},
        {8, RBMF_CHUNKY | RBMF_32BIT, 32, RBMF_32BIT},
        {8, RBMF_CHUNKY | RBMF_16BIT | RBMF_24BIT, 24, RBMF_16BIT | RBMF_24BIT},
        {8, RBMF_CHUNKY, 8, 0},
    };
    for (const Case& c : cases) {
        BitmapPtr b = alloc(4, 4, c.d, c.flags);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->depth, c.depth) << std::hex << c.flags;
        EXPECT_EQ(b->flags & RBMF_DEPTHFLAGS, c.depthFlags) << std::hex << c.flags;
    }
}

TEST(BitmapLayout, RefusesSizesThatDoNotFit)
{
    EXPECT_EQ(RBM_AllocBitmap(0, 4, 8, RBMF_CHUNKY), nullptr);
    EXPECT_EQ(RBM_AllocBitmap(4, 0, 8, RBMF_CHUNKY), nullptr);
    EXPECT_EQ(RBM_AllocBitmap(-5, 4, 8, RBMF_CHUNKY), nullptr);
    // No RBMF_CHUNKY here: a planar bitmap needs at least one plane.
    EXPECT_EQ(RBM_AllocBitmap(4, 4, 0, 0), nullptr);
    // 32767 pixels of 4 bytes do not fit a 16-bit row step.
    EXPECT_EQ(RBM_AllocBitmap(32767, 1, 32, RBMF_CHUNKY), nullptr);
}

TEST(BitmapLayout, TheRowStepMustFitSixteenBits)
{
    struct Case {
        int16_t width;
        bool fits;
    };
    // 32-bit rows are the width rounded up to 16 pixels, times 4 bytes: 8,176 pixels make 32,704 bytes,
    // 8,177 already 32,768.
    const Case cases[] = {{8160, true}, {8176, true}, {8177, false}, {8192, false}};
    for (const Case& c : cases) {
        BitmapPtr b(RBM_AllocBitmap(c.width, 1, 32, RBMF_CHUNKY));
        EXPECT_EQ(b != nullptr, c.fits) << "width " << c.width;
        if (b) {
            // The integer division does the rounding, and 64 is 16 pixels of 4 bytes: a width of
            // 8,160 gives 510 * 64 = 32,640.
            EXPECT_EQ(b->rowStep, (c.width + 15) / 16 * 64);
        }
    }
}

TEST(BitmapPalette, OwnPaletteAndTrueColourBlocks)
{
    struct Case {
        int16_t d;
        uint32_t flags;
        int16_t penCount;
        int32_t paletteSize;
        uint32_t word0;
    };
    // A palette takes 12 bytes for each pen and 16 more: 256 * 12 + 16 = 3088, and 2 * 12 + 16 =
    // 40. Its first word holds the pen count in the upper 16 bits, so 256 pens give 0x01000000.
    // True-colour bitmaps get a block of the full 3088 bytes with a penCount of 0, and their first
    // word holds flag bits instead.
    const Case cases[] = {
        {8, RBMF_CHUNKY, 0, 0, 0},
        {8, RBMF_CHUNKY | RBMF_OWNPALETTE, 256, 3088, 0x01000000},
        {4, RBMF_OWNPALETTE, 16, 16 * 12 + 16, 0x00100000},
        {1, RBMF_OWNPALETTE, 2, 40, 0x00020000},
        {16, RBMF_CHUNKY, 0, 3088, 1 | 2},
        {24, RBMF_CHUNKY, 0, 3088, 1 | 4},
        {8, RBMF_CHUNKY | RBMF_32BIT, 0, 3088, 1 | 4},
    };
    for (const Case& c : cases) {
        BitmapPtr b = alloc(4, 4, c.d, c.flags);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->penCount, c.penCount) << c.d << " " << std::hex << c.flags;
        EXPECT_EQ(b->paletteSize, c.paletteSize) << c.d << " " << std::hex << c.flags;
        if (c.paletteSize) {
            ASSERT_NE(b->palette, nullptr);
            EXPECT_EQ(b->palette[0], c.word0);
            // Set for true-colour bitmaps too, although their cases do not ask for it.
            EXPECT_TRUE(b->flags & RBMF_OWNPALETTE);
        } else {
            EXPECT_EQ(b->palette, nullptr);
        }
    }
}

TEST(BitmapPalette, ViewHasNoPalette)
{
    // The request for an own palette has no effect on a view, but its pixels are still allocated.
    BitmapPtr view = alloc(8, 8, 16, RBMF_CHUNKY | RBMF_VIEW | RBMF_OWNPALETTE);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->penCount, 0);
    EXPECT_EQ(view->depth, 16);
    EXPECT_NE(view->pixels, nullptr);
}

TEST(BitmapMask, MarksEveryNonZeroPixel)
{
    // A width of 20 is padded to 32 pixels, so a mask row has 4 bytes and row 1 starts at mask[4].
    // Pixel 19 is bit 3 of byte 2, 0x80 >> 3 = 0x10; pixel 9 is bit 1 of byte 1, 0x40.
    BitmapPtr b = alloc(20, 2, 16, RBMF_CHUNKY);
    ASSERT_TRUE(b);
    // Pixel 0 and 9 of row 0 (only the high byte of 9), pixel 19 of row 1.
    b->pixels[0] = 1;
    b->pixels[9 * 2 + 1] = 0x80;
    b->pixels[b->rowStep + 19 * 2] = 7;
    // The pixels were written after the allocation, so the mask has to be built again from them.
    ASSERT_EQ(RBM_InitBuffers(b.get()), 1);
    ASSERT_NE(b->mask, nullptr);
    const uint8_t* mask = b->mask;
    EXPECT_EQ(mask[0], 0x80);
    EXPECT_EQ(mask[1], 0x40);
    EXPECT_EQ(mask[2], 0);
    EXPECT_EQ(mask[4 + 2], 0x10);
}

TEST(BitmapMask, PlanarMaskIsTheOrOfThePlanes)
{
    BitmapPtr b = alloc(16, 2, 3, 0);
    ASSERT_TRUE(b);
    b->pixels[0] = 0x80; // plane 0, row 0
    b->pixels[b->planeOffset + 1] = 0x01; // plane 1, row 0
    // A row of 16 pixels is 2 bytes, so offset 2 within the plane is the start of row 1, and the
    // bit turns up in mask[2].
    b->pixels[2 * b->planeOffset + 2] = 0x20; // plane 2, row 1
    ASSERT_EQ(RBM_InitBuffers(b.get()), 1);
    EXPECT_EQ(b->mask[0], 0x80);
    EXPECT_EQ(b->mask[1], 0x01);
    EXPECT_EQ(b->mask[2], 0x20);
}

TEST(BitmapMask, OnePlaneMaskIsThePlaneItselfAndFreedOnce)
{
    BitmapPtr b = alloc(16, 4, 1, RBMF_OWNPALETTE);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->mask, b->pixels);
    // Freeing (under AddressSanitizer) shows no double free.
}

TEST(BitmapMask, NoMaskWithoutPixels)
{
    // The mask is derived from the pixels, so without pixels there is none, even though
    // RBMF_NOMASK is not given.
    BitmapPtr none = alloc(8, 8, 8, RBMF_CHUNKY | RBMF_NOPIXELS);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->pixels, nullptr);
    EXPECT_EQ(none->mask, nullptr);
    BitmapPtr noMask = alloc(8, 8, 8, RBMF_CHUNKY | RBMF_NOMASK);
    ASSERT_TRUE(noMask);
    EXPECT_EQ(noMask->mask, nullptr);
}

TEST(BitmapTables, RowTablesOfChunkyAndPlanarBitmaps)
{
    BitmapPtr chunky = alloc(5, 3, 8, RBMF_CHUNKY | RBMF_ROWTABLES);
    ASSERT_TRUE(chunky);
    ASSERT_NE(chunky->columnsLeft, nullptr);
    ASSERT_NE(chunky->rowsLeft, nullptr);
    ASSERT_NE(chunky->rowOffsets, nullptr);
    // columnsLeft and rowsLeft give the number of pixels from a position to the right or lower
    // edge, that position included: 5 at column 0, 1 at column 4.
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(chunky->columnsLeft[c], 5 - c);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(chunky->rowsLeft[r], 3 - r);
        EXPECT_EQ(chunky->rowOffsets[r], r * 16);
    }
    // The sizes are in bytes: 5 entries of 2 and 3 entries of 4.
    EXPECT_EQ(chunky->columnsLeftSize, 10);
    EXPECT_EQ(chunky->rowOffsetsSize, 12);

    BitmapPtr planar = alloc(5, 3, 2, RBMF_ROWTABLES | RBMF_INTERLEAVED);
    ASSERT_TRUE(planar);
    EXPECT_EQ(planar->columnsLeft, nullptr);
    EXPECT_EQ(planar->rowsLeft, nullptr);
    ASSERT_NE(planar->rowOffsets, nullptr);
    // Five pixels are padded to 16, 2 bytes a plane; two interleaved planes make a row step of 4,
    // so row 2 starts at 8.
    EXPECT_EQ(planar->rowOffsets[2], 2 * 4);

    BitmapPtr plain = alloc(5, 3, 8, RBMF_CHUNKY);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->rowOffsets, nullptr);
}

TEST(BitmapTables, PenTablesFromThePalette)
{
    BitmapPtr b16 = alloc(4, 4, 8, RBMF_CHUNKY | RBMF_OWNPALETTE | RBMF_PENS16);
    ASSERT_TRUE(b16);
    // One entry for each of the 256 pens: 2 bytes each here, 3 bytes each for the 24-bit table.
    EXPECT_EQ(b16->penTableSize, 512);
    BitmapPtr b24 = alloc(4, 4, 8, RBMF_CHUNKY | RBMF_OWNPALETTE | RBMF_PENS24);
    ASSERT_TRUE(b24);
    EXPECT_EQ(b24->penTableSize, 768);
}

TEST(BitmapSurfaceRecord, MadeUnlessAskedNot)
{
    BitmapPtr with = alloc(4, 4, 8, RBMF_CHUNKY);
    ASSERT_TRUE(with);
    EXPECT_NE(with->surface, nullptr);
    BitmapPtr without = alloc(4, 4, 8, RBMF_CHUNKY | RBMF_NOSURFACEREC);
    ASSERT_TRUE(without);
    EXPECT_EQ(without->surface, nullptr);
}

TEST(BitmapName, SetNameKeepsAHeapCopy)
{
    BitmapPtr b = alloc(4, 4, 8, RBMF_CHUNKY);
    ASSERT_TRUE(b);
    std::string text = "first";
    char* stored = RBM_SetName(b.get(), text.c_str());
    // Changes the caller's buffer in place; the stored name must not follow.
    text[0] = 'X';
    EXPECT_STREQ(stored, "first");
    EXPECT_STREQ(RBM_SetName(b.get(), "second"), "second");
    EXPECT_STREQ(b->name, "second");
}

TEST(BitmapSharing, SharedPaletteIsFreedOnceByItsOwner)
{
    BitmapPtr source = alloc(4, 4, 8, RBMF_CHUNKY | RBMF_OWNPALETTE | RBMF_PENS16);
    BitmapPtr target = alloc(4, 4, 8, RBMF_CHUNKY | RBMF_OWNPALETTE | RBMF_PENS16);
    ASSERT_TRUE(source && target);
    RBM_SharePalette(source.get(), target.get());
    // Sharing twice must do no harm: the target already borrows the blocks, and its sizes of 0
    // keep the second call from freeing what belongs to the source.
    RBM_SharePalette(source.get(), target.get());
    EXPECT_EQ(target->palette, source->palette);
    EXPECT_EQ(target->penTable, source->penTable);
    EXPECT_EQ(target->paletteSize, 0);
    EXPECT_EQ(target->penTableSize, 0);
    // The borrower goes first, so the checks after it show that it left the owner's blocks alone.
    target.reset();
    // The source's blocks are still whole (AddressSanitizer would see a use after free).
    EXPECT_EQ(source->palette[0], 0x01000000u);
    EXPECT_EQ(source->paletteSize, 3088);
}

TEST(BitmapSharing, SameBitmapOrViewsChangeNothing)
{
    BitmapPtr b = alloc(4, 4, 8, RBMF_CHUNKY | RBMF_OWNPALETTE);
    BitmapPtr view = alloc(4, 4, 8, RBMF_CHUNKY | RBMF_VIEW);
    ASSERT_TRUE(b && view);
    RBMPalette* palette = b->palette;
    // Each call must leave b as the owner of its palette: sharing with itself would otherwise free
    // the block it is about to take, and a view has no palette to give or receive.
    RBM_SharePalette(b.get(), b.get());
    RBM_SharePalette(view.get(), b.get());
    RBM_SharePalette(b.get(), view.get());
    EXPECT_EQ(b->palette, palette);
    EXPECT_EQ(b->paletteSize, 3088);
}

TEST(BitmapPaletteKey, ChangesWithThePaletteAndIsNeverZero)
{
    BitmapPtr a = alloc(4, 4, 8, RBMF_CHUNKY | RBMF_OWNPALETTE);
    BitmapPtr b = alloc(4, 4, 8, RBMF_CHUNKY | RBMF_OWNPALETTE);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->paletteKey, 0);
    EXPECT_NE(b->paletteKey, a->paletteKey);
    const uint16_t before = b->paletteKey;
    RBM_SharePalette(a.get(), b.get());
    EXPECT_NE(b->paletteKey, before);
    // The key has 16 bits, so 70,000 changes take it past 65,535 and round again; the step over 0
    // is tested at the wrap.
    for (int i = 0; i < 70000; ++i) {
        RBM_TouchPalette(a.get());
        ASSERT_NE(a->paletteKey, 0);
    }
}

TEST(BitmapChain, FreeingTheFirstFreesTheChainOnce)
{
    // Plain pointers rather than BitmapPtr, because freeing the first bitmap frees the others too
    // and a second owner would free them twice.
    RBM* first = RBM_AllocBitmap(8, 8, 8, RBMF_CHUNKY | RBMF_CHAIN);
    RBM* second = RBM_AllocBitmap(4, 4, 8, RBMF_CHUNKY | RBMF_CHAIN | RBMF_SUBIMAGE);
    RBM* third = RBM_AllocBitmap(2, 2, 8, RBMF_CHUNKY | RBMF_CHAIN | RBMF_SUBIMAGE);
    ASSERT_TRUE(first && second && third);
    first->next = second;
    second->next = third;
    SYS_FlushMemCaches(); // cached blocks still count as held
    const uint64_t before = gAllocatedBytes;
    RBM_FreeBitmap(first);
    // Flushed again so that the blocks just freed leave the caches and the count can fall.
    SYS_FlushMemCaches();
    EXPECT_LT(gAllocatedBytes, before);
}

TEST(BitmapKinds, FormatCodesAndPairs)
{
    const uint32_t formats[5]
        = {RBMF_CHUNKY, RBMF_CHUNKY | RBMF_16BIT, RBMF_CHUNKY | RBMF_24BIT, RBMF_CHUNKY | RBMF_32BIT, 0};
    // Rows are sources and columns destinations, both in the order of formats: 8, 16, 24 and 32
    // bits, then planar. A 16-bit source with a planar destination is row 1, column 4, code 8. The
    // codes 0 to 24 each occur once and follow no simple formula, so the table spells them out.
    const BlitKind expected[5][5] = {
        {0, 1, 2, 4, 3},
        {7, 5, 6, 9, 8},
        {12, 11, 10, 14, 13},
        {22, 21, 20, 24, 23},
        {16, 17, 18, 19, 15},
    };
    // Zeroed records on the stack are enough, as the test fills in nothing but the flags.
    RBM source = {};
    RBM destination = {};
    for (int s = 0; s < 5; ++s) {
        for (int d = 0; d < 5; ++d) {
            source.flags = formats[s];
            destination.flags = formats[d];
            EXPECT_EQ(RBM_GetBlitKind(&source, &destination), expected[s][d]) << s << "," << d;
        }
        // A null bitmap on either side counts as having the format of the other, which gives the
        // code of a copy within one format.
        EXPECT_EQ(RBM_GetBlitKind(&source, nullptr), expected[s][s]);
        EXPECT_EQ(RBM_GetBlitKind(nullptr, &source), expected[s][s]);
    }
}
