// The scanner and the nav-map radar on a built sector: pens, range circles, zoom, blink and pictures.
#include "tests/flight/instruments_fixture.h"

#include <gtest/gtest.h>

#include <set>

// The first two colours match pens 0 and 16 exactly. The third fills just the top byte of each
// channel, while the stored entries repeat it, and still finds pen 24. A missing palette gives pen
// 0.
TEST_F(Instruments, TheNearestPenIsTheFirstClosestEntry)
{
    const RBMPalette* palette = bitmap(66)->palette;
    EXPECT_EQ(HUD_FindNearestPen(0x44444444, 0x44444444, 0xffffffff, palette), 0);
    EXPECT_EQ(HUD_FindNearestPen(0x33333333, 0x33333333, 0xaaaaaaaa, palette), 16);
    EXPECT_EQ(HUD_FindNearestPen(0x12000000, 0x1b000000, 0x20000000, palette), 24);
    EXPECT_EQ(HUD_FindNearestPen(0, 0, 0, nullptr), 0);
}

TEST_F(Instruments, RangeCirclesFollowTheSeriesOfTheRange)
{
    struct Case {
        int32_t range;
        int16_t pens[7]; // pens that show somewhere
        int count;
    };
    // What counts is radius over range, which must lie between 0.05 and 2.0. At range 100,000 the
    // 22,200 circle gives 0.222 and shows in pen 12, while 2,220 gives 0.0222 and is too small.
    const Case cases[] = {
        {30000, {11, 12, 3}, 3}, // 2,220 and 22,200, then 30,000 at 1.0; not 222,000 nor 200,000
        {10000000, {14}, 1}, // only 2,220,000 lies between 0.05 and 2.0
        {100000, {12, 3}, 2}, // 222,000 at 2.22 ends the decades; 200,000 at exactly 2.0 is left out
        {1110, {}, 0}, // 2,220 at exactly 2.0 ends the series; 30,000 too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        gScannerRange = c.range;
        gScannerAutoRange = 0;
        // A fresh sheet for each case, so pens of the previous range cannot be counted again.
        install(66, 128, 128, false);
        HUD_DrawScanner(ship_);
        std::set<int> present;
        for (int32_t y = 0; y < 128; ++y)
            for (int32_t x = 0; x < 128; ++x)
                if (at(66, x, y) < kOwnColours)
                    present.insert(at(66, x, y));
        // Pen 3 also belongs to the 30,000 circle, so its presence cannot tell the two apart. It
        // leaves both sets, and the comparison rests on the other pens.
        present.erase(3); // the centre mark
        present.erase(kRadarBackground);
        std::set<int> expected(c.pens, c.pens + c.count);
        expected.erase(3);
        EXPECT_EQ(present, expected);
    }
}

TEST_F(Instruments, TheAutomaticZoomChoosesItsGoal)
{
    struct Case {
        std::vector<int32_t> distances;
        int32_t goal, expected;
    };
    // The single object at 100,000 ends at about 0.22 of the new goal, 454,574. The results 44,000
    // and 55,000 are 1.1 times the farthest entry. With eleven entries the tenth, 19,000, is taken
    // instead of the last: 0x11999 is 1.1 in 16.16 and 0x8000 rounds, giving 20,900.
    const Case cases[] = {
        {{}, 5000000, 1000},
        {{100000}, 1000000, 454574},
        {{10000, 20000, 30000, 40000}, 30000, 44000},
        {{10000, 20000, 30000, 40000}, 40000, 40000}, // q = 0.25: unchanged
        {{10000, 20000, 30000, 40000, 50000}, 30000, 55000},
        {{10000, 11000, 12000, 13000, 14000, 15000, 16000, 17000, 18000, 19000, 20000}, 48000,
            (19000 * 0x11999 + 0x8000) >> 16},
    };
    for (const Case& c : cases) {
        HUDDistanceList list {};
        for (int32_t d : c.distances)
            HUD_InsertDistance(list, d);
        EXPECT_EQ(HUD_ChooseRangeGoal(list, c.goal), c.expected) << c.distances.size() << " " << c.goal;
    }
}

TEST_F(Instruments, TheDistanceListKeepsTheTwentySmallestInOrder)
{
    HUDDistanceList list {};
    for (int32_t d = 30; d >= 1; --d)
        HUD_InsertDistance(list, d * 10);
    // The count covers all insertions, not the entries kept, so it can exceed the array and must
    // not be used alone as a loop bound.
    EXPECT_EQ(list.count, 30);
    for (int i = 0; i < kScannerDistances; ++i)
        EXPECT_EQ(list.entries[i], (i + 1) * 10);
    HUD_InsertDistance(list, 200);
    EXPECT_EQ(list.entries[19], 200);
    HUD_InsertDistance(list, 201);
    EXPECT_EQ(list.entries[19], 200) << "not smaller than the last: left out";
}

TEST_F(Instruments, TheRangeShrinksTowardAnEmptySectorsGoal)
{
    gScannerRange = 10000000;
    system_.base().frameDelay = 100;
    HUD_DrawScanner(ship_);
    EXPECT_EQ(gScannerRangeGoal, 1000);
    // The step is a share of the range itself: (100 << 16) / 2000 = 3276, about 0.05, takes off
    // 499,878 and leaves 9,500,122. At that rate some 180 frames reach the goal; the 400 below
    // also show that the range stops there.
    EXPECT_EQ(gScannerRange, 10000000 - ((10000000LL * ((100 << 16) / 2000) + 0x8000) >> 16));
    for (int i = 0; i < 400; ++i)
        HUD_DrawScanner(ship_);
    EXPECT_EQ(gScannerRange, 1000);
}

TEST_F(Instruments, ANewTargetBlinksThreeTimesThenStaysHighlighted)
{
    SAObject* o = seen(SAC_PLANET, 0, 0, 1000);
    gScannerRange = 100000;
    gScannerAutoRange = 0;
    gTarget = o;
    const int32_t start = 10000;
    struct Case {
        int32_t t;
        bool highlighted;
    };
    // The times must rise, as the blink state lives in globals between the draws. The blink time
    // marks the end of a 1000 period: at 399 there are 601 left and the target is lit, at 400
    // there are 600 and it is dark.
    const Case cases[] = {{start, true}, {start + 399, true}, {start + 400, false}, {start + 999, false},
        {start + 1000, true}, {start + 2500, false}, {start + 3000, true}, {start + 3500, true}};
    for (const Case& c : cases) {
        setGameTime(c.t);
        install(66, 128, 128, false);
        HUD_DrawScanner(ship_);
        const bool highlighted = gScannerBlinkTarget == o
            && (gScannerBlinkCount == 0 || P_CmpTime(gScannerBlinkTime, c.t) > 600);
        EXPECT_EQ(highlighted, c.highlighted) << c.t;
    }
}

TEST_F(Instruments, TheScannerPictureMatchesItsGolden)
{
    gScannerRange = 100000;
    gScannerAutoRange = 0;
    SAObject* enemy = seen(SAC_SHIP, 30000, 10000, 60000);
    // Group 3 and bit 3 of the player's mask belong together; they make this ship a foe.
    enemy->group = 3;
    SA_ShipData(ship_)->foeMask = 1u << 3;
    seen(SAC_PLANET, -50000, -20000, 20000);
    seen(SAC_GATE, 900000, 0, 300000); // far right: drawn at the border
    seen(SAC_SHIP, 0, 0, 250000); // beyond 2R: left out
    HUD_DrawScanner(ship_);
    expectGolden(66, "scanner.png");
}

TEST_F(Instruments, TheNavMapPictureMatchesItsGolden)
{
    seen(SAC_PLANET, 2000000, 0, -3000000);
    seen(SAC_STATION, -1000000, 0, 1000000);
    gNavMapState = 2;
    HUD_ShowElement(HUD_NAVMAP1, 258, "I_NAVMAP1");
    HUD_UpdateNavMapElements();
    expectGolden(61, "navmap.png");
}
