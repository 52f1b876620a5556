// Object symbols from coordinate-coded sheets: symbol sheet pixel (x, y) holds (y << 8) | x, icon sheet
// pixel (x, y) holds 0x8000 | (y << 8) | x, so every copied pixel tells where it came from.
#include "flight/hud_symbols.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine3d/services.h"
#include "flight/hud_drawing.h"
#include "graphics2d/services.h"
#include "tests/graphics2d/test_screen.h"
#include "tests/support/test_system_base.h"
#include "tests/support/texture_device.h"
#include "tools/images/png.h"
#include "world/services.h"

namespace {

// Tests which sheet rectangle an object gets and where its symbol, stalk and group marker land on
// an instrument. The fixture puts two coded sheets into the global texture slots, registers ship
// kinds through the type tables and fills a 16-bit target with this value. Tests paint into the
// target, then read the source position back from its pixels, and call clear() before painting
// again when earlier pixels would disturb the count. The slots and type tables outlive a test, so
// TearDown must undo what SetUp installed. The last test compares a whole panel with a stored
// picture.
constexpr uint16_t kUntouched = 0xFFFF;

// Column and row fit in one byte each because the sheet is 256 pixels square. Pixel (255, 255)
// would equal kUntouched, so a symbol taken from that corner would count as not drawn.
uint16_t symbol_pixel(int32_t x, int32_t y)
{
    return static_cast<uint16_t>((y << 8) | x);
}
uint16_t icon_pixel(int32_t x, int32_t y)
{
    // The icon sheet has 128 rows, so y << 8 reaches at most 0x7F00 and leaves the top bit free to
    // mark the sheet.
    return static_cast<uint16_t>(0x8000 | (y << 8) | x);
}

RBM* coded_sheet(int16_t size, uint16_t (*pixel)(int32_t, int32_t))
{
    // The sheet is returned as a raw pointer that the caller has to place or free; SetUp hands it
    // to a texture slot.
    RBM* sheet = RBM_AllocBitmap(size, size, 16, RBMF_CHUNKY | RBMF_NOMASK);
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x) {
            const uint16_t value = pixel(x, y);
            std::memcpy(RBM_Row(sheet, y) + 2 * x, &value, 2);
        }
    return sheet;
}

class HudSymbols : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(GUI_InitPens(), 1);
        ASSERT_NE(B3D_OpenBase(), nullptr);
        // The slots are cleared before the sheets go in; clearing afterwards would lose them.
        R3D_ClearTextureSlots();
        textures.emplace(screen.record());
        ASSERT_TRUE(textures->chosen());
        gTextureSlots[kSymbolSheetSlot].bitmap = coded_sheet(256, symbol_pixel);
        gTextureSlots[kIconSheetSlot].bitmap = coded_sheet(128, icon_pixel);
        // Ship subtypes 0..10 are of kinds 0..10; 50, 53 and 64..67 of kind 7.
        ships.resize(70);
        // The 70 records cover subtypes 0 to 69, so subtype 70 is the first one without a record.
        for (size_t i = 0; i < ships.size(); ++i)
            ships[i].kind = static_cast<int16_t>(i <= 10 ? i : 7);
        // The table keeps a pointer into the vector, so ships must not be resized from here on.
        // Changing a record in place is fine and takes effect at once.
        tables.tables[SAC_SHIP] = ships.data();
        tables.counts[SAC_SHIP] = static_cast<uint16_t>(ships.size());
        SA_SetTypeTables(&tables);
        target.reset(RBM_AllocBitmap(128, 128, 16, RBMF_CHUNKY | RBMF_NOMASK));
        clear();
    }
    void TearDown() override
    {
        // The registered tables are members of the fixture, so they are withdrawn before it is
        // destroyed. The textures are freed while their device still exists, and the base is
        // closed last.
        SA_SetTypeTables(nullptr);
        R3D_FreeTextures();
        textures.reset();
        B3D_CloseBase();
    }
    void clear()
    {
        for (int32_t y = 0; y < target->height; ++y)
            for (int32_t x = 0; x < target->width; ++x)
                std::memcpy(RBM_Row(target.get(), y) + 2 * x, &kUntouched, 2);
    }
    uint16_t at(int32_t x, int32_t y) const
    {
        uint16_t value;
        std::memcpy(&value, RBM_Row(target.get(), y) + 2 * x, 2);
        return value;
    }
    // Pixels of the target that were drawn.
    int32_t drawn() const
    {
        // Counts changed pixels, not writes, so a marker and a symbol lying inside it count once,
        // as the area of the marker.
        int32_t count = 0;
        for (int32_t y = 0; y < target->height; ++y)
            for (int32_t x = 0; x < target->width; ++x)
                count += at(x, y) != kUntouched;
        return count;
    }
    // The target rectangle at (dx, dy) holds the symbol sheet's rectangle at (sx, sy).
    void expect_copy(int32_t sx, int32_t sy, int32_t width, int32_t height, int32_t dx, int32_t dy,
        uint16_t (*pixel)(int32_t, int32_t) = symbol_pixel) const
    {
        // A failing ASSERT leaves this helper but not the calling test, which goes on to its next
        // check.
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                ASSERT_EQ(at(dx + x, dy + y), pixel(sx + x, sy + y)) << "at " << dx + x << "," << dy + y;
    }

    TestSystemBase system;
    TestScreen screen = TestScreen::Rgb565();
    std::optional<TextureDevice> textures;
    std::vector<SATypeRecord> ships;
    SATypeTables tables {};
    BitmapPtr target;
};

} // namespace

TEST_F(HudSymbols, TheSymbolFollowsClassTypeAndVariant)
{
    struct Case {
        int32_t mainType, subType;
        uint32_t flags;
        HUDSheetRect source;
        int16_t anchor; // the same on both axes unless 5 by 3
        int16_t stalk;
    };
    // Grid symbols are 9 by 10 and stand 13 to a row, so symbol n starts at 9 * (n % 13), 10 * (n
    // / 13). Symbol 61 gives column 9 and row 4, hence 81, 40; symbol 130 gives 0, 100.
    const Case cases[] = {
        // Stations of the first kind: grid 27, 28 for subtypes 6..11, station 13, grid 29 with flag 0x4.
        {5, 5, 0, {9, 20, 9, 10}, -4, 118},
        {5, 6, 0, {18, 20, 9, 10}, -4, 118},
        {5, 11, 0, {18, 20, 9, 10}, -4, 118},
        {5, 12, 0, {9, 20, 9, 10}, -4, 118},
        {5, 13, 0, {98, 118, 9, 10}, -4, 118},
        {5, 13, HUDS_HOSTILE | HUDS_HIGHLIGHTED, {107, 110, 9, 10}, -4, 121},
        {5, 13, HUDS_ALTSTATION, {27, 20, 9, 10}, -4, 118},
        {5, 14, 0, {9, 20, 9, 10}, -4, 118},
        // Grid symbol 26 in its four variants: cells 26, 61, 96 and 130.
        {6, 0, 0, {0, 20, 9, 10}, -4, 118},
        {6, 0, HUDS_HIGHLIGHTED, {81, 40, 9, 10}, -4, 119},
        {6, 0, HUDS_HOSTILE, {45, 70, 9, 10}, -4, 120},
        {6, 0, HUDS_HOSTILE | HUDS_HIGHLIGHTED, {0, 100, 9, 10}, -4, 121},
        {6, 29, HUDS_ALTSTATION | HUDS_HIGHLIGHTED, {108, 40, 9, 10}, -4, 119},
        // Stations of the second kind by subtype.
        {6, -1, 0, {46, 110, 5, 5}, -2, 118},
        {6, 4, 0, {0, 20, 9, 10}, -4, 118},
        {6, 5, 0, {9 * 6, 10, 9, 10}, -4, 118}, // grid 19
        {6, 7, 0, {9 * 8, 10, 9, 10}, -4, 118}, // grid 21
        {6, 29, 0, {9 * 10, 10, 9, 10}, -4, 118}, // grid 23
        {6, 30, 0, {9 * 10, 0, 9, 10}, -4, 118}, // grid 10
        {6, 49, 0, {9 * 0, 10, 9, 10}, -4, 118}, // grid 13
        {6, 50, 0, {9 * 1, 10, 9, 10}, -4, 118}, // grid 14
        {6, 75, 0, {9 * 7, 0, 9, 10}, -4, 118}, // grid 7
        {6, 78, 0, {9 * 8, 0, 9, 10}, -4, 118}, // grid 8
        {6, 119, 0, {9 * 9, 0, 9, 10}, -4, 118}, // grid 9
        {6, 120, 0, {9 * 11, 10, 9, 10}, -4, 118}, // grid 24
        {6, 129, 0, {9 * 12, 10, 9, 10}, -4, 118}, // grid 25
        {6, 134, 0, {0, 0, 9, 10}, -4, 118}, // grid 0
        {6, 135, 0, {18, 0, 9, 10}, -4, 118}, // odd: grid 2
        {6, 136, 0, {9, 0, 9, 10}, -4, 118}, // even: grid 1
        {6, 145, 0, {27, 0, 9, 10}, -4, 118}, // grid 3
        {6, 148, 0, {54, 0, 9, 10}, -4, 118}, // grid 6
        {6, 149, 0, {36, 0, 9, 10}, -4, 118}, // odd: grid 4
        {6, 150, 0, {45, 0, 9, 10}, -4, 118}, // even: grid 5
        {6, 156, 0, {54, 0, 9, 10}, -4, 118},
        {6, 157, 0, {0, 0, 9, 10}, -4, 118},
        {6, 158, 0, {0, 20, 9, 10}, -4, 118},
        {6, 159, 0, {128, 0, 9, 10}, -4, 118},
        {6, 164, HUDS_HOSTILE, {146, 20, 9, 10}, -4, 120},
        {6, 169, 0, {137, 0, 9, 10}, -4, 118},
        {6, 178, 0, {155, 0, 9, 10}, -4, 118},
        {6, 179, 0, {46, 110, 5, 5}, -2, 118},
        // Ships by kind.
        {7, 0, HUDS_HOSTILE, {40, 56, 5, 3}, -2, 120},
        {7, 1, 0, {70, 26, 5, 3}, -2, 118},
        {7, 2, 0, {9 * 4, 20, 9, 10}, -4, 118}, // grid 30
        {7, 4, 0, {9 * 6, 20, 9, 10}, -4, 118}, // grid 32
        {7, 5, 0, {76, 20, 5, 5}, -2, 118},
        {7, 6, HUDS_HOSTILE, {108, 75, 5, 5}, -2, 120},
        {7, 7, HUDS_HIGHLIGHTED, {76, 25, 5, 5}, -2, 119},
        {7, 8, HUDS_HOSTILE, {76, 106, 5, 3}, -2, 120},
        {7, 10, HUDS_HOSTILE | HUDS_HIGHLIGHTED, {84, 123, 5, 5}, -2, 121},
        {7, 50, 0, {148, 40, 5, 5}, -2, 118},
        {7, 53, 0, {46, 110, 5, 5}, -2, 124},
        {7, 53, HUDS_HIGHLIGHTED, {46, 115, 5, 5}, -2, 125},
        {7, 64, HUDS_HOSTILE, {128, 50, 5, 5}, -2, 120},
        {7, 66, 0, {143, 40, 5, 5}, -2, 118},
        {7, 69, 0, {64, 20, 5, 5}, -2, 118},
        {7, 70, 0, {46, 110, 5, 5}, -2, 118}, // no type record: the dot
        // Missiles, static objects, gates, effect holders, everything else.
        {10, 0, 0, {46, 110, 5, 5}, -2, 124},
        {10, 0, HUDS_ARMED | HUDS_HIGHLIGHTED, {56, 115, 3, 3}, -1, 121},
        {17, 0, HUDS_HOSTILE, {51, 110, 5, 5}, -2, 126},
        {18, 0, 0, {81, 100, 9, 9}, -4, 122},
        {18, 3, HUDS_HIGHLIGHTED, {27, 110, 9, 9}, -4, 123},
        {18, 3, HUDS_HOSTILE, {108, 100, 9, 9}, -4, 122},
        {18, 4, 0, {27, 20, 9, 10}, -4, 122},
        {18, 5, 0, {46, 110, 5, 5}, -2, 122},
        {20, 3, HUDS_HIGHLIGHTED, {51, 115, 5, 5}, -2, 127},
        {20, 4, 0, {51, 110, 5, 5}, -2, 126},
        {1, 0, HUDS_HOSTILE, {46, 110, 5, 5}, -2, 124},
        {4, 9, HUDS_HIGHLIGHTED, {46, 115, 5, 5}, -2, 125},
    };
    for (const Case& c : cases) {
        // A fresh, zeroed choice for each case keeps a field the function failed to set from
        // passing with the value of the case before.
        HUDSymbolChoice choice {};
        ASSERT_TRUE(HUD_ChooseSymbol(c.mainType, c.subType, c.flags, &choice))
            << c.mainType << "/" << c.subType;
        EXPECT_EQ(choice.source.left, c.source.left) << c.mainType << "/" << c.subType << " " << c.flags;
        EXPECT_EQ(choice.source.top, c.source.top) << c.mainType << "/" << c.subType << " " << c.flags;
        EXPECT_EQ(choice.source.width, c.source.width) << c.mainType << "/" << c.subType;
        EXPECT_EQ(choice.source.height, c.source.height) << c.mainType << "/" << c.subType;
        EXPECT_EQ(choice.anchorX, c.anchor) << c.mainType << "/" << c.subType;
        // The anchor centres the symbol: 5 columns need -2, while 3 rows need -1. The other sizes
        // in the table use the same offset on both axes.
        EXPECT_EQ(choice.anchorY, c.source.height == 3 && c.source.width == 5 ? -1 : c.anchor)
            << c.mainType << "/" << c.subType;
        // For stations and for ships other than subtype 53, the column is 118, plus 1 when
        // highlighted and 2 when hostile, so both flags give 121. Ship subtype 53 starts from 124
        // instead.
        EXPECT_EQ(choice.stalkColumn, c.stalk) << c.mainType << "/" << c.subType << " " << c.flags;
    }
    // A ship of kind 5 takes ship column 133 for subtype 67 only.
    ships[67].kind = 5;
    // Subtype 60 gets the same kind as 67 but must keep the ordinary kind 5 symbol at 76, 20,
    // which shows that the kind alone does not select column 133.
    ships[60].kind = 5;
    HUDSymbolChoice choice {};
    ASSERT_TRUE(HUD_ChooseSymbol(7, 67, 0, &choice));
    EXPECT_EQ(choice.source.left, 133);
    EXPECT_EQ(choice.source.top, 40);
    ASSERT_TRUE(HUD_ChooseSymbol(7, 60, 0, &choice));
    EXPECT_EQ(choice.source.left, 76);
    EXPECT_EQ(choice.source.top, 20);
}

TEST_F(HudSymbols, EffectHoldersOtherThanSubtypes3And4DrawNothing)
{
    for (int16_t subType : {-1, 0, 2, 5}) {
        HUDSymbolChoice choice {};
        EXPECT_FALSE(HUD_ChooseSymbol(SAC_BEACON, subType, 0, &choice)) << subType;
        // The stalk and group flags are set on purpose: when no symbol is chosen, neither of them
        // may be painted either.
        HUD_PaintSymbol(target.get(), SAC_BEACON, subType, 60, 100, 60, HUDS_STALK | HUDS_GROUP);
        EXPECT_EQ(drawn(), 0) << subType;
    }
}

TEST_F(HudSymbols, ASymbolPartlyLeftOfTheBitmapKeepsItsRightColumns)
{
    // A ship of kind 0 (5 by 3, anchor -2, -1) at px = -2: only source column 68 remains, at column 0.
    HUD_PaintSymbol(target.get(), SAC_SHIP, 0, -2, 0, 50, 0);
    // The source starts at column 64 and the left edge falls on -2 - 2 = -4, so four columns are
    // cut. The top row is 50 - 1 = 49.
    expect_copy(68, 26, 1, 3, 0, 49);
    EXPECT_EQ(drawn(), 3);
    clear();
    // At px = -3 nothing remains; at px = -1 two columns.
    HUD_PaintSymbol(target.get(), SAC_SHIP, 0, -3, 0, 50, 0);
    // The left edge is now -5, which puts the whole width of 5 outside.
    EXPECT_EQ(drawn(), 0);
    HUD_PaintSymbol(target.get(), SAC_SHIP, 0, -1, 0, 50, 0);
    expect_copy(67, 26, 2, 3, 0, 49);
    EXPECT_EQ(drawn(), 6);
    clear();
    // At the bottom right corner only the top-left part stays.
    HUD_PaintSymbol(target.get(), SAC_SHIP, 0, 127, 0, 127, 0);
    // The symbol starts at 125, 126, so three of its columns and two of its rows fit before the
    // edge at 127.
    expect_copy(64, 26, 3, 2, 125, 126);
    EXPECT_EQ(drawn(), 6);
}

TEST_F(HudSymbols, TheStalkRunsFromTheSymbolToItsBaseRow)
{
    // A 5 by 5 dot at (60, 60) covers rows 58..62.
    struct Case {
        int16_t base;
        int32_t first, last; // the stalk's rows; first > last: none
    };
    // A base below the dot draws from row 63 down to it, and a base above draws from it down to
    // row 57. Bases from 58 to 62 lie within the dot and give no stalk. Bases of -10 and 200 are
    // cut to rows 0 and 127.
    const Case cases[] = {{100, 63, 100}, {64, 63, 64}, {63, 63, 63}, {62, 0, -1}, {58, 0, -1}, {57, 57, 57},
        {20, 20, 57}, {-10, 0, 57}, {127, 63, 127}, {200, 63, 127}};
    for (const Case& c : cases) {
        clear();
        HUD_PaintSymbol(target.get(), 1, 0, 60, c.base, 60, HUDS_STALK);
        expect_copy(46, 110, 5, 5, 58, 58);
        const int32_t rows = c.last >= c.first ? c.last - c.first + 1 : 0;
        // The dot has 25 pixels, so an exact total also proves that no stalk pixel landed anywhere
        // else.
        EXPECT_EQ(drawn(), 25 + rows) << c.base;
        // The stalk's source begins at sheet row 0 for the topmost row drawn, whether it runs up
        // or down and even when its end was cut at the bitmap's edge.
        for (int32_t k = 0; k < rows; ++k)
            ASSERT_EQ(at(60, c.first + k), symbol_pixel(124, k)) << c.base << " row " << c.first + k;
    }
}

TEST_F(HudSymbols, NoStalkOutsideTheBitmapsColumns)
{
    for (int16_t px : {-1, 128}) {
        clear();
        HUD_PaintSymbol(target.get(), 1, 0, px, 100, 60, HUDS_STALK);
        // Part of the dot is still visible at these positions, in rows 58 to 62, so the search for
        // a stalk starts below it.
        for (int32_t y = 63; y <= 100; ++y)
            for (int32_t x = 0; x < 128; ++x)
                ASSERT_EQ(at(x, y), kUntouched) << px;
    }
    clear();
    HUD_PaintSymbol(target.get(), 1, 0, 127, 100, 60, HUDS_STALK);
    // The stalk covers rows 63 to 100, so its last row comes from sheet row 100 - 63 = 37.
    EXPECT_EQ(at(127, 100), symbol_pixel(124, 37));
    clear();
    HUD_PaintSymbol(target.get(), 1, 0, 0, 100, 60, HUDS_STALK);
    EXPECT_EQ(at(0, 63), symbol_pixel(124, 0));
}

TEST_F(HudSymbols, TheGroupMarkerLiesBehindTheSymbol)
{
    struct Case {
        int16_t mainType;
        uint32_t flags;
        bool fromIcons;
        int32_t sx, sy; // -1: no marker
    };
    const uint32_t group = HUDS_GROUP;
    // The cases fix the precedence. Highlighting goes before HUDS_MARKER1, which alone would draw
    // nothing here, and HUDS_MARKER4 goes before HUDS_MARKER2. HUDS_MARKER1 shows during the blink
    // and HUDS_MARKER2 outside it, so the two alternate. Static objects use the two ship markers
    // the other way round.
    const Case cases[] = {
        {SAC_SHIP, group, false, 89, 110},
        {SAC_SHIP, group | HUDS_HIGHLIGHTED | HUDS_MARKER1, false, 97, 110},
        {SAC_SHIP, group | HUDS_MARKER4 | HUDS_MARKER2, true, 111, 52},
        {SAC_SHIP, group | HUDS_MARKER2, true, 111, 43}, {SAC_SHIP, group | HUDS_MARKER1, false, -1, -1},
        {SAC_SHIP, group | HUDS_MARKER1 | HUDS_BLINK, true, 120, 43},
        {SAC_SHIP, group | HUDS_MARKER2 | HUDS_BLINK, false, -1, -1},
        {SAC_SHIP, group | HUDS_BLINK, false, 89, 110}, {SAC_STATION2, group, false, 64, 110},
        {SAC_STATION2, group | HUDS_HIGHLIGHTED, false, 77, 110},
        {SAC_STATION2, group | HUDS_MARKER4, true, 111, 29},
        {SAC_STATION2, group | HUDS_MARKER2, true, 111, 1},
        {SAC_STATION2, group | HUDS_MARKER1 | HUDS_BLINK, true, 111, 15}, {SAC_STATIC, group, false, 97, 110},
        {SAC_STATIC, group | HUDS_HIGHLIGHTED, false, 89, 110}, {SAC_STATION, group, false, -1, -1},
        {SAC_SHIP, HUDS_MARKER2, false, -1, -1}, // no group flag
    };
    for (const Case& c : cases) {
        clear();
        // Subtype 5 gives the ship a 5 by 5 symbol, small enough to lie within the 7 by 7 marker.
        const int16_t subType = c.mainType == SAC_SHIP ? 5 : 0;
        HUD_PaintSymbol(target.get(), c.mainType, subType, 64, 0, 64, c.flags);
        HUDSymbolChoice choice {};
        ASSERT_TRUE(HUD_ChooseSymbol(c.mainType, subType, c.flags, &choice));
        // The symbol's size is taken from the chooser, so this test depends on where the marker
        // lies and not on the table of symbols.
        const int32_t symbolPixels = choice.source.width * choice.source.height;
        if (c.sx < 0) {
            EXPECT_EQ(drawn(), symbolPixels) << c.mainType << " " << c.flags;
            continue;
        }
        // The second station kind has a 9 by 10 symbol covering columns 60 to 68 and rows 60 to
        // 69. Its 11 by 12 marker starts at 59, which leaves a rim of one pixel on every side.
        const int32_t size = c.mainType == SAC_STATION2 ? 11 : 7,
                      height = c.mainType == SAC_STATION2 ? 12 : 7;
        const int32_t anchor = c.mainType == SAC_STATION2 ? -5 : -3;
        // The marker's corners show around the symbol.
        const auto pixel = c.fromIcons ? icon_pixel : symbol_pixel;
        // Two opposite corners fix both the position of the marker and the rectangle it was copied
        // from.
        EXPECT_EQ(at(64 + anchor, 64 + anchor), pixel(c.sx, c.sy)) << c.mainType << " " << c.flags;
        EXPECT_EQ(
            at(64 + anchor + size - 1, 64 + anchor + height - 1), pixel(c.sx + size - 1, c.sy + height - 1))
            << c.mainType << " " << c.flags;
        EXPECT_EQ(drawn(), size * height) << c.mainType << " " << c.flags; // the symbol lies inside it
        // The symbol on top.
        expect_copy(choice.source.left, choice.source.top, choice.source.width, choice.source.height,
            64 + choice.anchorX, 64 + choice.anchorY);
    }
}

TEST_F(HudSymbols, MissingSheetsLeaveOutWhatTheyHold)
{
    RBM_FreeBitmap(gTextureSlots[kIconSheetSlot].bitmap);
    // The slot is emptied after the free, so neither the painter nor TearDown meets the freed
    // bitmap.
    gTextureSlots[kIconSheetSlot].bitmap = nullptr;
    HUD_PaintSymbol(target.get(), SAC_SHIP, 5, 64, 0, 64, HUDS_GROUP | HUDS_MARKER2);
    EXPECT_EQ(drawn(), 25); // the symbol without its marker
    clear();
    HUD_PaintSymbol(target.get(), SAC_SHIP, 5, 64, 0, 64, HUDS_GROUP);
    // The 49 pixels are the 7 by 7 marker with the 25 pixels of the symbol inside it.
    EXPECT_EQ(drawn(), 49); // markers of the symbol sheet stay

    RBM_FreeBitmap(gTextureSlots[kSymbolSheetSlot].bitmap);
    gTextureSlots[kSymbolSheetSlot].bitmap = nullptr;
    clear();
    // The symbol, its plain marker and the stalk come from the missing sheet, so nothing can be
    // painted even with both flags set.
    HUD_PaintSymbol(target.get(), SAC_SHIP, 5, 64, 100, 64, HUDS_GROUP | HUDS_STALK);
    EXPECT_EQ(drawn(), 0);
    HUD_PaintSymbol(nullptr, SAC_SHIP, 5, 64, 100, 64, HUDS_STALK);
}

TEST_F(HudSymbols, AGameObjectsFieldsGiveTheSymbolFlags)
{
    SAObject object {};
    object.mainType = SAC_SHIP;
    object.subType = 5;
    object.group = 9;
    object.flags = 0x8000; // marker variant 0x200
    struct Case {
        uint32_t gameTime;
        bool marker;
    };
    // The blink phase runs while the clock modulo 2000 is above 1000; it hides the 0x200 marker.
    for (const Case c : {Case {1000, true}, Case {1001, false}, Case {1999, false}, Case {2000, true}}) {
        clear();
        // The draw call receives no blink argument; it takes the phase from this clock, so the
        // clock must be set before each call.
        system.base().gameTime = c.gameTime;
        HUD_DrawSymbolForObject(&object, target.get(), 0, 64, 100, 64, 0, 0, 0, 0, 0);
        EXPECT_EQ(drawn(), c.marker ? 49 : 25) << c.gameTime;
        if (c.marker) {
            // The marker starts 3 pixels before the centre, at 61, and 111, 43 is the place
            // HUDS_MARKER2 has in the marker table for ships.
            EXPECT_EQ(at(61, 61), icon_pixel(111, 43)) << c.gameTime;
        }
    }
    // Hostile and highlighted choose the variant; the stalk argument draws the stalk.
    clear();
    system.base().gameTime = 0;
    // Without a group there is no marker, although the object's flags still hold the marker bit.
    object.group = 0;
    HUD_DrawSymbolForObject(&object, target.get(), 0, 64, 100, 64, 0, 1, 1, 0, 1);
    expect_copy(76, 100, 5, 5, 62, 62);
    // The symbol ends at row 66, so the stalk starts at 67. Its column is 118 + 1 + 2 = 121, for
    // highlighted and hostile together.
    EXPECT_EQ(at(64, 67), symbol_pixel(121, 0));
    // An armed missile, and a station with the alternative flag.
    clear();
    object.mainType = SAC_MISSILE;
    object.flags = SAF_ARMED;
    HUD_DrawSymbolForObject(&object, target.get(), 0, 64, 0, 64, 0, 0, 0, 0, 0);
    // A 3 by 3 symbol has an anchor of -1, which puts its corner at 63.
    expect_copy(56, 110, 3, 3, 63, 63);
    clear();
    object.mainType = SAC_STATION2;
    object.subType = 7;
    object.flags = 0x8;
    HUD_DrawSymbolForObject(&object, target.get(), 0, 64, 0, 64, 0, 0, 0, 0, 0);
    // The flag replaces the symbol of subtype 7, which would be grid symbol 21 at 72, 10, with
    // grid symbol 29 at 27, 20.
    expect_copy(27, 20, 9, 10, 60, 60);
    HUD_DrawSymbolForObject(nullptr, target.get(), 0, 64, 0, 64, 0, 0, 0, 0, 0);
}

TEST_F(HudSymbols, AScriptSymbolsStalkRunsToTheTopRowAndItsBlinkIsGiven)
{
    SA_DrawObjectSymbol(target.get(), SAC_SHIP, 5, 64, 64, HUDS_STALK, 0);
    // The stalk's base row is 0: rows 0..61 of column 64.
    EXPECT_EQ(at(64, 0), symbol_pixel(118, 0));
    clear();
    SA_DrawObjectSymbol(target.get(), SAC_SHIP, 5, 64, 64, HUDS_GROUP | HUDS_MARKER1, 1);
    // With the blink argument at 1 the HUDS_MARKER1 icon appears; the same call with 0 below
    // leaves just the 25 symbol pixels. The game clock plays no part in the choice here.
    EXPECT_EQ(at(61, 61), icon_pixel(120, 43));
    clear();
    SA_DrawObjectSymbol(target.get(), SAC_SHIP, 5, 64, 64, HUDS_GROUP | HUDS_MARKER1, 0);
    EXPECT_EQ(drawn(), 25);
}

TEST_F(HudSymbols, TheArrowShowsTheObjectsAxes)
{
    B3DInstance instance {};
    // Indices 0, 4 and 8 are the diagonal of the 3 by 3 matrix, and 0x10000 is 1.0 in 16.16 fixed
    // point, so the object is not rotated.
    for (int i = 0; i < 9; ++i)
        instance.worldRotation[i] = i % 4 == 0 ? 0x10000 : 0;
    SAObject object {};
    object.mainType = SAC_SHIP;
    object.inst = &instance;
    BitmapPtr bitmap(RBM_AllocBitmap(128, 128, 8, RBMF_CHUNKY | RBMF_NOMASK | RBMF_OWNPALETTE));
    struct Case {
        int32_t view;
        int32_t points[5][2];
    };
    // The arrow is placed around 64, 64. In views 0, 1 and 3 its tip lies 10 rows above, its tail
    // 8 rows below and its crossbar 4 columns to each side. View 2 looks along the long axis,
    // which shortens it to a few rows.
    const Case cases[] = {
        {0, {{64, 54}, {64, 72}, {68, 72}, {64, 72}, {60, 72}}},
        {1, {{64, 54}, {64, 72}, {68, 72}, {64, 72}, {60, 72}}},
        {2, {{64, 64}, {64, 62}, {68, 64}, {64, 66}, {60, 64}}},
        {3, {{64, 54}, {64, 72}, {68, 72}, {64, 72}, {60, 72}}},
    };
    for (const Case& c : cases) {
        std::memset(bitmap->pixels, 0, RBM_PixelBytes(bitmap.get()));
        SA_DrawObjectSymbol3D(&object, bitmap.get(), 0, 64, 0, 64, 9, 0, 0, 0, c.view);
        for (const auto& point : c.points)
            EXPECT_EQ(RBM_Row(bitmap.get(), point[1])[point[0]], 9)
                << c.view << " " << point[0] << "," << point[1];
        // Nothing beyond the arrow's box.
        for (int32_t y = 0; y < 128; ++y)
            for (int32_t x = 0; x < 128; ++x)
                if (x < 60 || x > 68 || y < 54 || y > 72) {
                    // One box serves the four views. View 2 fills much less of it, so stray pixels
                    // inside the box are not noticed there.
                    ASSERT_EQ(RBM_Row(bitmap.get(), y)[x], 0) << c.view << " " << x << "," << y;
                }
    }
    // The top view's tip line runs straight down the middle.
    std::memset(bitmap->pixels, 0, RBM_PixelBytes(bitmap.get()));
    SA_DrawObjectSymbol3D(&object, bitmap.get(), 0, 64, 0, 64, 9, 0, 0, 0, 0);
    for (int32_t y = 54; y <= 72; ++y)
        EXPECT_EQ(RBM_Row(bitmap.get(), y)[64], 9) << y;

    // Without a 3-D instance nothing is drawn; a huge rotation draws clipped lines, never outside.
    std::memset(bitmap->pixels, 0, RBM_PixelBytes(bitmap.get()));
    object.inst = nullptr;
    SA_DrawObjectSymbol3D(&object, bitmap.get(), 0, 64, 0, 64, 9, 0, 0, 0, 0);
    for (uint64_t i = 0; i < RBM_PixelBytes(bitmap.get()); ++i)
        ASSERT_EQ(bitmap->pixels[i], 0);
    // Every element takes the largest value, which sends the end points far outside. No pixel is
    // compared afterwards: the call just has to return, with its lines kept within the bitmap.
    for (Fixed& m : instance.worldRotation)
        m = INT32_MAX;
    object.inst = &instance;
    SA_DrawObjectSymbol3D(&object, bitmap.get(), 0, 64, 0, 64, 9, 0, 0, 0, 0);
}

namespace {

std::string read_file(const std::string& path)
{
    // A file that cannot be opened gives an empty string, which the picture test relies on to
    // report a missing golden file. Binary mode keeps the PNG bytes from being translated.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The colours of a 5-6-5 bitmap.
images::Picture picture_of(const RBM* bitmap)
{
    images::Picture picture;
    picture.width = bitmap->width;
    picture.height = bitmap->height;
    picture.trueColour = true;
    for (int32_t y = 0; y < bitmap->height; ++y)
        for (int32_t x = 0; x < bitmap->width; ++x) {
            uint16_t p;
            std::memcpy(&p, RBM_Row(bitmap, y) + 2 * x, 2);
            // Each channel is shifted up to 8 bits and its low bits stay zero, so full red 0xF800
            // becomes 248 and white becomes 248, 252, 248.
            picture.pixels.push_back({static_cast<uint8_t>((p >> 11) << 3),
                static_cast<uint8_t>(((p >> 5) & 63) << 2), static_cast<uint8_t>((p & 31) << 3)});
        }
    return picture;
}

} // namespace

// A row of symbols with stalks and markers from the coded sheets on a small instrument, compared with its
// golden picture in golden/. Set CORVANE_UPDATE_GOLDEN=1 to write the picture anew (look at it before
// committing it).
TEST_F(HudSymbols, ARowOfSymbolsMatchesItsPicture)
{
    BitmapPtr panel(RBM_AllocBitmap(64, 32, 16, RBMF_CHUNKY | RBMF_NOMASK));
    std::memset(panel->pixels, 0, RBM_PixelBytes(panel.get()));
    // Together these calls cover stalks running down and up, markers from both sheets and, in the
    // last one, a symbol cut by the left edge.
    HUD_PaintSymbol(panel.get(), SAC_STATION, 13, 6, 28, 8, HUDS_STALK);
    HUD_PaintSymbol(panel.get(), SAC_STATION2, 7, 20, 2, 20, HUDS_STALK | HUDS_HOSTILE | HUDS_GROUP);
    HUD_PaintSymbol(panel.get(), SAC_SHIP, 0, 32, 30, 10, HUDS_STALK | HUDS_HIGHLIGHTED);
    HUD_PaintSymbol(panel.get(), SAC_SHIP, 7, 44, 0, 22, HUDS_GROUP | HUDS_MARKER1 | HUDS_BLINK);
    HUD_PaintSymbol(panel.get(), SAC_GATE, 2, 56, 31, 12, HUDS_STALK);
    HUD_PaintSymbol(panel.get(), SAC_SHIP, 0, -2, 0, 28, 0);

    const images::Picture drawn = picture_of(panel.get());
    const std::string golden = std::string(CORVANE_SOURCE_DIR) + "/tests/flight/golden/symbols.png";
    const char* update = std::getenv("CORVANE_UPDATE_GOLDEN");
    // The pointer is tested first because getenv returns null for an unset variable, and a
    // std::string must not be built from null.
    if (update && std::string(update) == "1") {
        write_file(golden, images::WritePng(drawn));
        // The skip ends the test here, so a run that has just written the picture does not count
        // as a comparison that passed.
        GTEST_SKIP() << "wrote " << golden;
    }
    const std::string bytes = read_file(golden);
    ASSERT_FALSE(bytes.empty()) << golden << " is missing; run with CORVANE_UPDATE_GOLDEN=1";
    const images::Picture expected = images::ReadPng(bytes);
    // The sizes are asserted before the loop, which uses one index for both pixel lists.
    ASSERT_EQ(expected.width, drawn.width);
    ASSERT_EQ(expected.height, drawn.height);
    size_t differing = 0;
    for (size_t i = 0; i < drawn.pixels.size(); ++i) {
        const images::Rgb p = drawn.pixels[i], q = expected.pixels[i];
        // A step of a 5-bit channel is 8, so 16 against 24 is still accepted and 16 against 32 is
        // not. The bytes are promoted to int before the subtraction, so a negative difference
        // reaches std::abs intact.
        differing += std::abs(p.r - q.r) > 8 || std::abs(p.g - q.g) > 8 || std::abs(p.b - q.b) > 8;
    }
    EXPECT_EQ(differing, 0u) << "pixels differ from " << golden;
}
