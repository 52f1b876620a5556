/*
 * Checks the colour side of 8-bit bitmaps: HSV conversion, the palette that GUI_InitPens sets up
 * on a screen, the tables that turn pens into 2-byte or 3-byte pixels, remapping to another
 * palette, and palette copies. A palette is a block of 32-bit words with the pen count in the
 * upper half of word 0 and three words per pen, and the helpers read or write those words
 * directly. set_entry therefore changes only the palette, and a test has to ask for a pen table to
 * be filled before it looks at one. Tables and palettes may be borrowed from another bitmap, and
 * several tests make sure that a borrower does not write to them.
 */
#include "graphics2d/pens.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "graphics2d/pen_tables.h"
#include "tests/graphics2d/test_screen.h"

namespace {

// Spreads 4 bits over the whole word: 0xD becomes 0xDDDD and then 0xDDDDDDDD. The nibble must not
// exceed 0xF, or the copies overlap.
uint32_t nibbles_to_entry(uint32_t nibble)
{
    return nibble * 0x1111u * 0x10001u;
}

// colour is written as 0xRGB with 4 bits a channel, so 0x0F0 is full green.
void expect_pen(const RBM* bitmap, uint32_t pen, uint32_t colour)
{
    const uint32_t* entry = RBM_PaletteEntry(bitmap->palette, pen);
    EXPECT_EQ(entry[0], nibbles_to_entry((colour >> 8) & 0xF)) << "pen " << pen;
    EXPECT_EQ(entry[1], nibbles_to_entry((colour >> 4) & 0xF)) << "pen " << pen;
    EXPECT_EQ(entry[2], nibbles_to_entry(colour & 0xF)) << "pen " << pen;
}

// The HSV value: the largest channel's top byte.
int32_t value_of(const RBM* bitmap, uint32_t pen)
{
    const uint32_t* entry = RBM_PaletteEntry(bitmap->palette, pen);
    uint32_t top = entry[0] > entry[1] ? entry[0] : entry[1];
    top = top > entry[2] ? top : entry[2];
    return static_cast<int32_t>(top >> 24);
}

// The sum of the three top bytes, 0 to 765. Unlike value_of it also grows when a colour with a
// full channel gets paler.
int32_t brightness(const RBM* bitmap, uint32_t pen)
{
    const uint32_t* entry = RBM_PaletteEntry(bitmap->palette, pen);
    return static_cast<int32_t>((entry[0] >> 24) + (entry[1] >> 24) + (entry[2] >> 24));
}

void set_entry(RBM* bitmap, uint32_t pen, uint8_t r, uint8_t g, uint8_t b)
{
    // Repeating the byte four times makes 0x11 into 0x11111111, so full intensity is all ones and
    // the top byte reads back as the value given.
    uint32_t* entry = RBM_PaletteEntry(bitmap->palette, pen);
    entry[0] = r * 0x01010101u;
    entry[1] = g * 0x01010101u;
    entry[2] = b * 0x01010101u;
}

} // namespace

TEST(Hsv, RgbToHsvAndBack)
{
    struct Case {
        Fixed r, g, b;
        Fixed h, s, v;
    };
    // The numbers are 16.16 fixed point, with hue in degrees and the rest from 0 to 1. For
    // 0x10000, 0, 0x8000 the hue is 60 * (0 - 0.5) / 1 = -30, which becomes 330. For 0x10000,
    // 0x8000, 0x8000 the saturation is (1 - 0.5) / 1 = 0x8000.
    const Case cases[] = {
        {0x10000, 0, 0, 0, 0x10000, 0x10000},
        {0, 0x10000, 0, 120 << 16, 0x10000, 0x10000},
        {0, 0, 0x10000, 240 << 16, 0x10000, 0x10000},
        {0x10000, 0, 0x10000, 300 << 16, 0x10000, 0x10000},
        {0x10000, 0x10000, 0, 60 << 16, 0x10000, 0x10000},
        {0, 0x8000, 0, 120 << 16, 0x10000, 0x8000},
        {0, 0, 0x4000, 240 << 16, 0x10000, 0x4000},
        // Red largest with blue above green: the hue wraps below 360.
        {0x10000, 0, 0x8000, (360 << 16) - 30 * 0x10000, 0x10000, 0x10000},
        {0x10000, 0x8000, 0x8000, 0, 0x8000, 0x10000},
        // A grey has hue 1 (raw) and no saturation; black too.
        {0x8000, 0x8000, 0x8000, 1, 0, 0x8000},
        {0x4000, 0x4000, 0x4000, 1, 0, 0x4000},
        {0, 0, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        const Fixed rgb[3] = {c.r, c.g, c.b};
        Fixed hsv[3];
        R3D_RgbToHsv(rgb, hsv);
        EXPECT_EQ(hsv[0], c.h) << std::hex << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(hsv[1], c.s) << std::hex << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(hsv[2], c.v) << std::hex << c.r << "," << c.g << "," << c.b;
        Fixed back[3];
        GUI_HsvToRgb(hsv, back);
        // The way back may be off by 2 units of 1/65536 a channel, as both conversions round.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(back[i], rgb[i], 2) << c.r << "," << c.g << "," << c.b << " channel " << i;
    }
}

TEST(Hsv, FullTurnIsHueZero)
{
    // The saturation must not be 0 here: a grey comes out the same for every hue, and the
    // comparison would prove nothing.
    const Fixed zero[3] = {0, 0xC000, 0x10000};
    const Fixed turn[3] = {360 << 16, 0xC000, 0x10000};
    Fixed a[3], b[3];
    GUI_HsvToRgb(zero, a);
    GUI_HsvToRgb(turn, b);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(a[i], b[i]);
}

TEST(GuiPalette, BasePensAndRampsAreExact)
{
    TestScreen screen = TestScreen::Rgb565();
    GUI_InitPens();
    // Pens 0 to 15 in order. Later tests rely on some of them: 0 is black, 2 is white, and 1, 3, 4
    // and 5 are the colours that get shades.
    const uint32_t base[16] = {0x000, 0x0F0, 0xFFF, 0xFF0, 0xF00, 0x00F, 0xDDD, 0xBBB, 0xAAA, 0x999, 0x777,
        0x666, 0x444, 0x333, 0x111, 0x00F};
    RBM* first = screen.buffer(0);
    for (uint32_t p = 0; p < 16; ++p)
        expect_pen(first, p, base[p]);
    // Two ramps with red rising while green (pens 16 to 31) or blue (32 to 47) falls. For i = 3,
    // pen 19 is 0x3C0 and pen 35 is 0x30C.
    for (uint32_t i = 0; i < 16; ++i) {
        expect_pen(first, 16 + i, i << 8 | (15 - i) << 4);
        expect_pen(first, 32 + i, i << 8 | (15 - i));
    }
    // A true-colour screen counts 256 pens; the kind bits of the block stay.
    EXPECT_EQ(first->palette[0], 0x01000000u | 1u | 2u);
    // The visible screen bitmap got the same palette.
    for (uint32_t p = 0; p < 256; ++p)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(
                RBM_PaletteEntry(screen.visible()->palette, p)[c], RBM_PaletteEntry(first->palette, p)[c]);
}

TEST(GuiPalette, ShadesBrightenDarkenAndRampToGrey)
{
    TestScreen screen = TestScreen::Rgb565();
    GUI_InitPens();
    RBM* first = screen.buffer(0);
    // In these four the largest channel is already full, so their value cannot rise. The paler
    // pens are therefore compared by the sum of the channels and the darker ones by value.
    const uint32_t shadeBase[4] = {1, 3, 4, 5}; // green, yellow, red, blue among the base pens
    // Brighter shades raise the value and lose saturation; darker ones lower the value step by step.
    for (int v = 1; v <= 6; ++v)
        for (int c = 0; c < 4; ++c)
            EXPECT_GE(brightness(first, 48 + 4 * (v - 1) + c), brightness(first, shadeBase[c]))
                << v << "," << c;
    // Seven darker steps of four pens each, 72 to 99, after the six lighter steps in 48 to 71.
    for (int v = 1; v <= 7; ++v) {
        for (int c = 0; c < 4; ++c) {
            const uint32_t pen = 72 + 4 * (v - 1) + c;
            EXPECT_LT(value_of(first, pen), value_of(first, shadeBase[c])) << pen;
            // pen - 4 is the same colour one step before. For the first step it would fall among
            // the lighter shades, so only the base pen is compared there.
            if (v > 1) {
                EXPECT_LT(value_of(first, pen), value_of(first, pen - 4)) << pen;
            }
        }
    }
    // The grey ramp runs down from white; the smallest saturation leaves the channels a step apart at most.
    for (uint32_t pen = 100; pen <= 254; ++pen) {
        // The differences are taken on the top bytes. Each of red and green has to be within 1 of
        // blue for the pen to pass as grey.
        const uint32_t* entry = RBM_PaletteEntry(first->palette, pen);
        EXPECT_LE(std::abs(static_cast<int32_t>(entry[0] >> 24) - static_cast<int32_t>(entry[2] >> 24)), 1)
            << pen;
        EXPECT_LE(std::abs(static_cast<int32_t>(entry[1] >> 24) - static_cast<int32_t>(entry[2] >> 24)), 1)
            << pen;
        if (pen > 100) {
            EXPECT_LE(value_of(first, pen), value_of(first, pen - 1)) << pen;
        }
    }
    // The ends of the ramp, measured against the largest possible sum of 765.
    EXPECT_GT(brightness(first, 100), 3 * 250);
    EXPECT_LT(brightness(first, 254), 3 * 5);
    // Pen 255 is not set.
    EXPECT_EQ(brightness(first, 255), 0);
}

TEST(GuiPalette, ShadeTablesRunFromBlackToWhite)
{
    TestScreen screen = TestScreen::Rgb565();
    GUI_InitPens();
    const RBM* first = screen.buffer(0);
    for (int p = 0; p < 16; ++p) {
        // The light rows start with the pen itself.
        EXPECT_EQ(gPenShadesLight[0][p], p);
        // Almost no value is left in the darkest row, almost no saturation in the lightest.
        EXPECT_EQ(gPenShadesDark[0][p], 0) << p;
        // The tables hold pen numbers: 0 is black and 2 is white in the base pens.
        EXPECT_EQ(gPenShadesLight[30][p], 2) << p;
        // Starts at 1 because each row is compared with the one before it. A row can only name
        // pens that exist, so a step may fall back by up to 24 of 765 and still count as rising.
        for (int k = 1; k < kShadeDarkRows; ++k)
            EXPECT_LE(
                brightness(first, gPenShadesDark[k - 1][p]), brightness(first, gPenShadesDark[k][p]) + 24)
                << "dark row " << k << " pen " << p;
    }
}

TEST(GuiPalette, SecondBufferSharesTheColoursWhenDoubleBuffered)
{
    TestScreen screen(16, {11, 5}, {5, 6}, {0, 5}, 0x2000000);
    GUI_InitPens();
    for (uint32_t p = 0; p < 256; ++p)
        ASSERT_EQ(RBM_PaletteEntry(screen.buffer(1)->palette, p)[1],
            RBM_PaletteEntry(screen.buffer(0)->palette, p)[1]);
    // Its pen table follows its palette: pen 2 is white.
    EXPECT_EQ(RBM_PenEntry16(screen.buffer(1)->penTable, 2), 0xFFFF);
}

TEST(PenTables, WhiteIsAllBitsOnBothSixteenBitLayouts)
{
    struct Case {
        ChannelSpec red, green, blue;
        uint16_t white, red12, black;
    };
    // The channels are given as shift and bit count. Full red is 31 << 11 = 0xF800 in the first
    // layout; in the second it is 31 << 10 = 0x7C00, and the constant bit 15 makes it 0xFC00. That
    // bit also keeps black from being 0.
    const Case cases[] = {
        {{11, 5}, {5, 6}, {0, 5}, 0xFFFF, 0xF800, 0x0000},
        // 5-5-5: bit 15 lies outside the channels and is always set.
        {{10, 5}, {5, 5}, {0, 5}, 0xFFFF, 0xFC00, 0x8000},
    };
    for (const Case& c : cases) {
        TestScreen screen(16, c.red, c.green, c.blue);
        GUI_InitPens();
        const PenTable* table = screen.buffer(0)->penTable;
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(RBM_PenEntry16(table, 2), c.white);
        EXPECT_EQ(RBM_PenEntry16(table, 4), c.red12);
        EXPECT_EQ(RBM_PenEntry16(table, 0), c.black);
    }
}

TEST(PenTables, ThreeByteEntriesFollowTheChannelBytes)
{
    TestScreen screen(32, {0, 8}, {8, 8}, {16, 8});
    BitmapPtr b(RBM_AllocBitmap(4, 4, 8, RBMF_CHUNKY | RBMF_OWNPALETTE | RBMF_PENS24));
    ASSERT_TRUE(b);
    set_entry(b.get(), 1, 0x11, 0x22, 0x33);
    RBM_FillPenTable24(b.get());
    // Pen 1 starts at byte 3, because each pen takes three bytes.
    EXPECT_EQ(b->penTable[3], 0x11); // red at shift 0: byte 0
    EXPECT_EQ(b->penTable[4], 0x22);
    EXPECT_EQ(b->penTable[5], 0x33);
}

TEST(PenTables, OnlyPensOfThePaletteAreFilled)
{
    BitmapPtr b(RBM_AllocBitmap(4, 4, 2, RBMF_OWNPALETTE | RBMF_PENS16));
    ASSERT_TRUE(b);
    ASSERT_EQ(b->penCount, 4);
    // All four pens of the 2-bit bitmap become white, so a filled entry cannot be mistaken for the
    // 0 expected just behind them.
    for (uint32_t p = 0; p < 4; ++p)
        set_entry(b.get(), p, 255, 255, 255);
    RBM_FillPenTable16(b.get());
    EXPECT_EQ(RBM_PenEntry16(b->penTable, 3), 0xFFFF);
    EXPECT_EQ(RBM_PenEntry16(b->penTable, 4), 0);
}

TEST(PenTables, RebuildFillsTheOwnTableOfEitherKindFromThePalette)
{
    // Without a screen, 16-bit pixels are 5-6-5 and red is byte 2 of a 3-byte entry.
    struct Case {
        uint32_t kind;
        int32_t tableSize;
    };
    // 256 pens of two or three bytes.
    const Case cases[] = {{RBMF_PENS16, 512}, {RBMF_PENS24, 768}};
    for (const Case& c : cases) {
        BitmapPtr b(RBM_AllocBitmap(4, 4, 8, RBMF_CHUNKY | RBMF_OWNPALETTE | c.kind));
        ASSERT_TRUE(b);
        ASSERT_EQ(b->penTableSize, c.tableSize);
        set_entry(b.get(), 1, 255, 0, 0);
        RBM_RebuildPenTables(b.get());
        if (c.kind == RBMF_PENS16) {
            EXPECT_EQ(RBM_PenEntry16(b->penTable, 1), 0xF800);
        } else {
            // Pen 1 takes bytes 3 to 5, so its red is at 3 + 2 and the first byte stays 0.
            EXPECT_EQ(b->penTable[3], 0);
            EXPECT_EQ(b->penTable[5], 0xFF);
        }
    }
}

TEST(PenTables, RebuildLeavesNullBitmapsViewsAndBorrowedTablesAlone)
{
    RBM_RebuildPenTables(nullptr);
    BitmapPtr view(RBM_AllocBitmap(4, 4, 8, RBMF_CHUNKY | RBMF_VIEW));
    ASSERT_TRUE(view);
    RBM_RebuildPenTables(view.get());
    BitmapPtr owner(RBM_AllocBitmap(4, 4, 16, RBMF_CHUNKY | RBMF_PENS16));
    // Declared after the owner on purpose: locals are destroyed in reverse order, so the borrower
    // goes while the table it points to still exists.
    BitmapPtr borrower(RBM_AllocBitmap(4, 4, 8, RBMF_CHUNKY | RBMF_OWNPALETTE | RBMF_PENS16));
    ASSERT_TRUE(owner && borrower);
    RBM_SharePalette(owner.get(), borrower.get());
    ASSERT_EQ(borrower->penTable, owner->penTable);
    // A value put in by hand, which a rebuild from the palette through the shared pointer would
    // replace.
    RBM_SetPenEntry16(owner->penTable, 1, 0x1234);
    RBM_RebuildPenTables(borrower.get());
    EXPECT_EQ(RBM_PenEntry16(owner->penTable, 1), 0x1234);
}

TEST(Remap, NearestColourKeepsPenZeroAndComputesOnce)
{
    BitmapPtr target(RBM_AllocBitmap(4, 1, 8, RBMF_CHUNKY | RBMF_OWNPALETTE));
    BitmapPtr picture(RBM_AllocBitmap(4, 1, 8, RBMF_CHUNKY | RBMF_OWNPALETTE));
    ASSERT_TRUE(target && picture);
    // Target pens: 0 black (never chosen), 1 red, 2 dark red, 3 blue.
    set_entry(target.get(), 1, 250, 0, 0);
    set_entry(target.get(), 2, 120, 0, 0);
    set_entry(target.get(), 3, 0, 0, 255);
    // Cuts the pen count to 4. Otherwise the pens left black behind them would take part in the
    // search and win for dark colours.
    target->palette[0] = 4u << 16;
    // Picture pens: 1 pure red, 2 black, 3 a dark red, 4 navy.
    set_entry(picture.get(), 1, 255, 0, 0);
    set_entry(picture.get(), 2, 0, 0, 0);
    set_entry(picture.get(), 3, 130, 0, 0);
    set_entry(picture.get(), 4, 0, 0, 100);
    picture->palette[0] = 5u << 16;
    const uint8_t pixels[4] = {0, 1, 3, 4};
    const uint8_t expected[4] = {0, 1, 2, 3};
    std::memcpy(picture->pixels, pixels, 4);
    // The counter is global and other tests move it too, so only its growth is compared.
    const uint32_t before = gPenRemapComputed;
    // Rewrites the pixels in place from picture pens to target pens. Picture pen 3 (red 130)
    // becomes target pen 2 (red 120), which is 10 away, while pen 1 (red 250) is 120 away.
    RBM_BuildPenTable(picture.get(), target->palette);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(picture->pixels[i], expected[i]) << i;
    // Black maps to the nearest of pens 1..3, never to pen 0.
    picture->pixels[0] = 2;
    // The first call has changed the pixels into target pens, so the picture pens must be put back
    // before it is remapped again.
    std::memcpy(picture->pixels + 1, pixels + 1, 3);
    RBM_BuildPenTable(picture.get(), target->palette);
    EXPECT_EQ(picture->pixels[0], 2);
    EXPECT_EQ(gPenRemapComputed, before + 1) << "the same palettes reuse the table";
    // A changed target palette computes again.
    set_entry(target.get(), 2, 130, 0, 0);
    RBM_BuildPenTable(picture.get(), target->palette);
    EXPECT_EQ(gPenRemapComputed, before + 2);
}

TEST(CopyPalette, CountsStartsAndRefusals)
{
    BitmapPtr source(RBM_AllocBitmap(4, 4, 8, RBMF_CHUNKY | RBMF_OWNPALETTE));
    ASSERT_TRUE(source);
    // The red of each pen is its own number, so the top byte of a copied entry tells which source
    // pen it came from.
    for (uint32_t p = 0; p < 256; ++p)
        set_entry(source.get(), p, static_cast<uint8_t>(p), 0, 0);

    // All that fit: a 16-entry target gets 16.
    BitmapPtr small(RBM_AllocBitmap(4, 4, 4, RBMF_OWNPALETTE));
    ASSERT_TRUE(small);
    // The arguments after the bitmaps are the first source pen, the first target pen and the
    // count; -1 takes as many as the target holds.
    EXPECT_EQ(RBM_CopyPalette(source.get(), small.get(), 0, 0, -1), 1);
    EXPECT_EQ(RBM_PaletteCount(small->palette), 16u);
    // Twelve bytes a pen plus 16 more for the block.
    EXPECT_EQ(small->paletteSize, 16 * 12 + 16);
    EXPECT_EQ(RBM_PaletteEntry(small->palette, 15)[0] >> 24, 15u);

    // An explicit count beyond the target grows it.
    EXPECT_EQ(RBM_CopyPalette(source.get(), small.get(), 100, 10, 20), 1);
    EXPECT_EQ(RBM_PaletteCount(small->palette), 30u);
    EXPECT_EQ(small->paletteSize, 30 * 12 + 16);
    EXPECT_EQ(RBM_PaletteEntry(small->palette, 29)[0] >> 24, 119u);
    EXPECT_EQ(RBM_PaletteEntry(small->palette, 9)[0] >> 24, 9u);

    // The same bitmap answers 1; a view target 0; a target without its own palette 0.
    EXPECT_EQ(RBM_CopyPalette(source.get(), source.get(), 0, 0, -1), 1);
    BitmapPtr view(RBM_AllocBitmap(4, 4, 8, RBMF_CHUNKY | RBMF_VIEW));
    EXPECT_EQ(RBM_CopyPalette(source.get(), view.get(), 0, 0, -1), 0);
    BitmapPtr plain(RBM_AllocBitmap(4, 4, 8, RBMF_CHUNKY));
    EXPECT_EQ(RBM_CopyPalette(source.get(), plain.get(), 0, 0, -1), 0);
    // A borrowed palette is not written.
    BitmapPtr borrower(RBM_AllocBitmap(4, 4, 8, RBMF_CHUNKY | RBMF_OWNPALETTE));
    RBM_SharePalette(small.get(), borrower.get());
    EXPECT_EQ(RBM_CopyPalette(source.get(), borrower.get(), 0, 0, -1), 0);
}

TEST(CopyPalette, FileBlockPaletteThatIsTooSmallIsLeftAlone)
{
    BitmapPtr source(RBM_AllocBitmap(4, 4, 8, RBMF_CHUNKY | RBMF_OWNPALETTE));
    BitmapPtr target(RBM_AllocBitmap(4, 4, 2, RBMF_OWNPALETTE));
    ASSERT_TRUE(source && target);
    // Marks the palette as lying inside a file's block, where it cannot be replaced by a larger
    // one. The request for 16 pens must then fail as a whole and leave the four existing pens as
    // they were.
    target->flags |= RBMF_FILEBLOCK;
    set_entry(target.get(), 1, 1, 2, 3);
    EXPECT_EQ(RBM_CopyPalette(source.get(), target.get(), 0, 0, 16), 0);
    EXPECT_EQ(RBM_PaletteCount(target->palette), 4u);
    EXPECT_EQ(RBM_PaletteEntry(target->palette, 1)[0] >> 24, 1u);
    // Undone before target is destroyed, so that it is released with the flags it was allocated
    // with.
    target->flags &= ~RBMF_FILEBLOCK;
}

TEST(CopyPalette, ChangesThePaletteKey)
{
    BitmapPtr source(RBM_AllocBitmap(4, 4, 8, RBMF_CHUNKY | RBMF_OWNPALETTE));
    BitmapPtr target(RBM_AllocBitmap(4, 4, 8, RBMF_CHUNKY | RBMF_OWNPALETTE));
    const uint16_t key = target->paletteKey;
    ASSERT_EQ(RBM_CopyPalette(source.get(), target.get(), 0, 0, -1), 1);
    // Both palettes are fresh and were not written to, so the key changes through the copy itself
    // and not because the colours differ.
    EXPECT_NE(target->paletteKey, key);
}

TEST(PenTables, BorrowedTablesAreLeftToTheirOwner)
{
    BitmapPtr owner(RBM_AllocBitmap(4, 4, 16, RBMF_CHUNKY | RBMF_PENS16));
    BitmapPtr borrower(RBM_AllocBitmap(4, 4, 8, RBMF_CHUNKY | RBMF_OWNPALETTE | RBMF_PENS24));
    ASSERT_TRUE(owner && borrower);
    RBM_SharePalette(owner.get(), borrower.get());
    ASSERT_EQ(borrower->penTable, owner->penTable);
    // Pen 255 is the last 2-byte entry, at bytes 510 and 511. A 3-byte fill would already
    // overwrite it with pen 170, which starts at 170 * 3 = 510.
    RBM_SetPenEntry16(owner->penTable, 255, 0x1234);
    // A 3-byte fill of the 512-byte table would run past it (AddressSanitizer) and change it.
    RBM_BuildPenTable(borrower.get(), owner->palette);
    RBM_FillPenTable24(borrower.get());
    EXPECT_EQ(RBM_PenEntry16(owner->penTable, 255), 0x1234);
}

TEST(PenTables, BothKindsAskedForKeepTheTwoByteOne)
{
    BitmapPtr b(RBM_AllocBitmap(4, 4, 8, RBMF_CHUNKY | RBMF_OWNPALETTE | RBMF_PENS16 | RBMF_PENS24));
    ASSERT_TRUE(b);
    // 256 pens of two bytes. The flag for the other kind is dropped, so later fills agree with the
    // size of the table.
    EXPECT_EQ(b->penTableSize, 512);
    EXPECT_FALSE(b->flags & RBMF_PENS24);
}
