// The target monitor: distance texts, laser-range events, the strength bar and the blanking.
#include "tests/flight/instruments_fixture.h"

#include <gtest/gtest.h>

// Checks the target monitor in texture slot 56, from the text formatter alone up to whole draws
// with HUD_DrawTargetMonitor. The draws take their subject from gTarget and keep the last range
// state, shown distance and blanking in globals, so a result can depend on the previous draw as
// well as on the current target. Range events are counted by the script, which runs in
// SE_RunReadyTasks after the draw.
TEST_F(Instruments, DistanceTextsFollowTheirBands)
{
    struct Case {
        int32_t w;
        bool units;
        const char* text;
    };
    // The band is chosen from the raw value before rounding. That is why 99999 still gets one
    // decimal and reads "100.0 km", while 100000 falls into the next band and reads "100 km".
    const Case cases[] = {
        {1000, false, "1000 m"},
        {1001, false, "1.00 km"},
        {10000, false, "10.00 km"},
        {10001, false, "10.0 km"},
        {99999, false, "100.0 km"},
        {100000, false, "100 km"},
        {1000, true, "1000"},
        {1001, true, "1.001 K"},
        {100000, true, "100.0 K"},
        {999999, true, "1000.0 K"},
        {1000000, true, "1.000 M"},
        {100000000, true, "100 M"},
    };
    for (const Case& c : cases) {
        char text[32];
        HUD_FormatDistance(text, sizeof text, c.w, c.units);
        EXPECT_STREQ(text, c.text) << c.w;
    }
}

TEST_F(Instruments, LaserRangeEventsHaveTheirBoundary)
{
    SAObject* enemy = place(SAC_SHIP, 1, 0, 0, 0);
    enemy->group = 3;
    // The enemy counts as hostile because its group number, 3, selects a bit that is set in the
    // ship's foeMask.
    SA_ShipData(ship_)->foeMask = 1u << 3;
    gTarget = enemy;
    struct Case {
        Fixed d;
        int32_t into, outof, inRange;
    };
    // The distance keeps its components below 0x6000 by quartering, so it moves in steps of 16 here.
    const Case cases[]
        = {{199984, 1, 0, 1}, {200000, 1, 0, 1}, {200016, 1, 1, 0}, {200000, 1, 1, 0}, {199984, 2, 1, 1}};
    for (const Case& c : cases) {
        setWorldPosition(enemy, 0, 0, c.d);
        EXPECT_EQ(HUD_DrawTargetMonitor(ship_), 1);
        SE_RunReadyTasks();
        EXPECT_EQ(global(4), c.into) << c.d;
        EXPECT_EQ(global(5), c.outof) << c.d;
        EXPECT_EQ(gInLaserRange, c.inRange) << c.d;
    }
}

TEST_F(Instruments, TheStrengthBarFillsByTheShields)
{
    std::vector<SATypeRecord> shields(2);
    shields[0].shield.energyMax = 1000;
    shields[1].shield.energyMax = 3000;
    tables_.tables[SAC_SHIELD] = shields.data();
    tables_.counts[SAC_SHIELD] = 2;
    SA_SetTypeTables(&tables_);
    SAObject* target = place(SAC_SHIP, 1, 0, 0, 500000);
    for (int16_t sub : {0, 1}) {
        SAObject* shield = make(SAC_SHIELD, sub);
        ASSERT_EQ(SA_MoveObjectIntoContainer(shield, target), 1);
        // Half of each maximum is 500 + 1500 out of 4000, so half of the 60 rows from 2 to 61 must
        // be filled.
        SA_ShieldData(shield)->charge = 0x8000;
    }
    gTarget = target;
    HUD_DrawTargetMonitor(ship_);
    int32_t filled = 0;
    for (int32_t y = 2; y < 62; ++y)
        filled += at(56, 121, y) == 20; // far other
    EXPECT_EQ(filled, 30);
    EXPECT_EQ(at(56, 121, 61), 20) << "filled upwards from row 61";
    expectGolden(56, "monitor.png");
    gTarget = nullptr;
    HUD_DrawTargetMonitor(ship_);
    EXPECT_EQ(at(56, 121, 61), 23) << "blanked";
    EXPECT_EQ(gMonitorBlank, 1);
    tables_.tables[SAC_SHIELD] = nullptr;
    tables_.counts[SAC_SHIELD] = 0;
}

TEST_F(Instruments, WithoutItsBitmapTheMonitorAnswersZero)
{
    RBM_FreeBitmap(gTextureSlots[56].bitmap);
    gTextureSlots[56].bitmap = nullptr;
    EXPECT_EQ(HUD_DrawTargetMonitor(ship_), 0);
}

TEST_F(Instruments, TheDistanceTextIsRedrawnOnlyWhenItMovedByMoreThanAThousandth)
{
    SAObject* target = place(SAC_PLANET, 0, 0, 0, 1000000);
    gTarget = target;
    // Repeats the conversion from world units to metres with rounding: 294032768 / 65536 is 4486
    // after the shift.
    const int32_t w = static_cast<int32_t>((1000000LL * 294 + 0x8000) >> 16); // 4486 m, a thousandth 4
    struct Case {
        int32_t shown, after;
    };
    // A difference of 4 leaves the old number standing, and 5 in either direction replaces it with
    // w.
    const Case cases[] = {{w + 3, w + 3}, {w + 4, w + 4}, {w + 5, w}, {w - 4, w - 4}, {w - 5, w}};
    for (const Case& c : cases) {
        gMonitorDistance = c.shown;
        HUD_DrawTargetMonitor(ship_);
        EXPECT_EQ(gMonitorDistance, c.after) << c.shown;
    }
    // With this flag the monitor keeps the distance in world units. 1000000 survives three
    // quarterings, down to 15625, without a remainder, so the value is exact.
    gObjectBase->baseFlags |= SABF_UNITS;
    HUD_DrawTargetMonitor(ship_);
    EXPECT_EQ(gMonitorDistance, 1000000) << "world units";
    gObjectBase->baseFlags &= ~SABF_UNITS;
}
