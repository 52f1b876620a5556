// The status panel from coordinate-coded sheets: the speed bar, the copied pieces and the energy events.
#include "tests/flight/instruments_fixture.h"

#include <gtest/gtest.h>

// Sets ship, laser, shield and missile state, draws the panel into texture slot 65 with
// HUD_DrawStatusBars, and then checks pixels, script counters and globals. The bar arithmetic is
// tested directly through HUD_SpeedBarColumns, without drawing. Draws depend on what earlier draws
// left behind, such as gTurboStart and whether an energy event was already raised, so the order of
// the cases within a test matters.
TEST_F(Instruments, TheSpeedBarShowsReverseAndClampedSpeeds)
{
    struct Case {
        int32_t max, speed;
        HUDSpeedBar bar;
    };
    // Column 21 stands for zero and the width counts both ends, so -500 covers columns 15 to 21,
    // which makes 7, and a standstill still shows 1. Forward speeds stop at column 127, and
    // reverse already reaches column 0 at -2000.
    const Case cases[] = {
        {10000, -500, {21, 15, 7}},
        {10000, 0, {21, 21, 1}},
        {10000, 10000, {21, 21, 127 - 21 + 1}},
        {10000, 20000, {21, 21, 127 - 21 + 1}},
        {10000, -2000, {21, 0, 22}},
        {10000, -2001, {21, 0, 22}},
    };
    for (const Case& c : cases) {
        const HUDSpeedBar bar = HUD_SpeedBarColumns(c.max, c.speed);
        EXPECT_EQ(bar.first, c.bar.first) << c.speed;
        EXPECT_EQ(bar.width, c.bar.width) << c.speed;
    }
    EXPECT_EQ(HUD_SpeedThreshold(ship_), 5000);
}

TEST_F(Instruments, ThePanelCopiesItsPiecesAndRaisesTheEnergyEvents)
{
    std::vector<SATypeRecord> lasers(1);
    lasers[0].laser.energyMax = 1000000;
    // The table entry points into the local vector, so it must be cleared before the test returns
    // and the vector is destroyed.
    tables_.tables[SAC_LASER] = lasers.data();
    tables_.counts[SAC_LASER] = 1;
    SA_SetTypeTables(&tables_);
    SAObject* laser = make(SAC_LASER, 0);
    ASSERT_EQ(SA_MoveObjectIntoContainer(laser, ship_), 1);
    SALaserData* data = SA_LaserData(laser);
    data->mount = 1;
    gMissileType = 9; // unknown: the "none" icon
    gMissileCount = 150;
    struct Case {
        Fixed charge;
        int32_t events;
    };
    // The event is raised once per dip: 0x1998, just under a tenth, counts 1 and 0x1000 adds
    // nothing. By 0x4cdd, slightly above three tenths, it is armed again, so 0x100 brings the
    // count to 2.
    const Case cases[] = {{0x1999, 0}, {0x1998, 1}, {0x1000, 1}, {0x4ccc, 1}, {0x4ccd + 0x10, 1}, {0x100, 2}};
    for (const Case& c : cases) {
        data->charge = c.charge;
        HUD_DrawStatusBars(ship_);
        SE_RunReadyTasks();
        EXPECT_EQ(global(0), c.events) << c.charge;
    }
    expectCopy(65, 106, 106, 32, 32, 22, 22);
    // Digits are 11 pixels wide, so 9 * 11 is the glyph for 9. Both places show it because 150 is
    // displayed as 99.
    expectCopy(65, 9 * 11, 44, 32, 54, 11, 10);
    expectCopy(65, 9 * 11, 54, 43, 54, 11, 10);
    expectCopy(65, 0, 192, 0, 32, 32, 32);
    expectCopy(65, 20, 64, 44, 0, 20, 16); // laser of subtype 0 on mount 1
    expectCopy(65, 0, 80, 44, 16, 20, 16); // no laser on mount 2
    SA_FreeObject(laser);
    tables_.tables[SAC_LASER] = nullptr;
    tables_.counts[SAC_LASER] = 0;
}

TEST_F(Instruments, AShieldlessShipBeyondItsTopSpeedIsWarnedThenDies)
{
    ship_->speed = 20000;
    ship_->desiredSpeed = 20000;
    HUD_DrawStatusBars(ship_);
    EXPECT_EQ(global(2), 1);
    EXPECT_EQ(gTurboStart, 10000);
    // Exactly 10000 after gTurboStart nothing happens yet. From 20001 on the event is raised by
    // every draw, hence 2 after two draws.
    setGameTime(20000);
    HUD_DrawStatusBars(ship_);
    EXPECT_EQ(global(3), 0) << "10 s is not yet over";
    setGameTime(20001);
    HUD_DrawStatusBars(ship_);
    HUD_DrawStatusBars(ship_);
    EXPECT_EQ(global(3), 2);
    ship_->speed = 0;
    HUD_DrawStatusBars(ship_);
    EXPECT_EQ(gTurboStart, 0);
}

TEST_F(Instruments, MissingSheetsLeaveThePanelAlone)
{
    RBM_FreeBitmap(gTextureSlots[46].bitmap);
    gTextureSlots[46].bitmap = nullptr;
    HUD_DrawStatusBars(ship_);
    EXPECT_EQ(at(65, 0, 100), 255);
    install(46, 128, 128, true);
    RBM_FreeBitmap(gTextureSlots[47].bitmap);
    gTextureSlots[47].bitmap = nullptr;
    RBM_FreeBitmap(gTextureSlots[219].bitmap);
    gTextureSlots[219].bitmap = nullptr;
    HUD_DrawStatusBars(ship_);
    // Slot 46 is back, so other pieces are copied again although the bar is still missing.
    EXPECT_EQ(at(65, 0, 100), 255) << "no bar sheet: no bar";
    expectCopy(65, 114, 64, 54, 32, 10, 32);
}

TEST_F(Instruments, ThePanelPictureMatchesItsGolden)
{
    SAObject* shield = make(SAC_SHIELD, 0);
    ASSERT_EQ(SA_MoveObjectIntoContainer(shield, ship_), 1);
    SA_ShieldData(shield)->charge = 0x8000;
    ship_->speed = 6000;
    ship_->desiredSpeed = 8000;
    gMissileType = 2;
    gMissileCount = 37;
    gBayDoorStatus = 1;
    HUD_DrawStatusBars(ship_);
    expectGolden(65, "panel.png");
}

TEST_F(Instruments, EngageAndItsEndAlternateWithTheSpeedGap)
{
    struct Case {
        Fixed speed, desired;
        int32_t engaged;
    };
    // An eighth of the maximum speed 10,000 is 1250.
    const Case cases[] = {{0, 1250, 0}, {0, 1251, 1}, {0, 5000, 1}, {4000, 5000, 0}, {5000, 3749, 1}};
    for (const Case& c : cases) {
        ship_->speed = c.speed;
        ship_->desiredSpeed = c.desired;
        HUD_DrawStatusBars(ship_);
        EXPECT_EQ(gEngaged, c.engaged) << c.speed << " " << c.desired;
    }
    gEngaged = 0;
}
