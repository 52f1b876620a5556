// The warnings on a built sector: warning sounds, collision arrows, alerts and the ticker.
#include "tests/flight/cockpit_fixture.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/graphics2d/test_screen.h"
#include "tests/support/texture_device.h"

namespace {

// Each test starts from a player ship and an enemy 50,000 away on z. A group's number is its bit
// in the foe mask, so group 3 needs 1u << 3 = 8 there for the enemy to count as hostile. The base
// SetUp has to run first, since ship_ is used right after it.
class Warnings : public CockpitTest {
protected:
    void SetUp() override
    {
        CockpitTest::SetUp();
        enemy_ = place(SAC_SHIP, 1, 0, 0, 50000);
        enemy_->group = 3;
        SA_ShipData(ship_)->foeMask = 1u << 3;
        setGameTime(5000);
    }
    // Writes the view position straight into the instance, so a test can choose what the cockpit
    // sees apart from the object's world position.
    static void see(SAObject* o, Fixed ex, Fixed ey, Fixed ez)
    {
        o->inst->viewPosition[0] = ex;
        o->inst->viewPosition[1] = ey;
        o->inst->viewPosition[2] = ez;
    }
    static const B3DInstance* at(int slot) { return gHUDElements[slot].instance; }
    SAObject* enemy_ = nullptr;
};

} // namespace

TEST_F(Warnings, WarningModesSoundAsTheyShould)
{
    struct Case {
        int32_t bit, on, mode;
        uint32_t before, after;
    };
    // With a plain 1, bits 7, 17 and 31 end up set: 1u << 17 is 0x20000. Bits 32 and -1 lie
    // outside the 32-bit mask and must leave it alone. The 0x8000 rows, whether in the value or in
    // the mode, expect the mask to stay as it was.
    const Case cases[] = {
        {7, 1, 0, 0, 0x80},
        {17, 1, 2, 0, 0x20000},
        {17, 1, 2, 0x20000, 0x20000},
        {17, 0x8000, 1, 0x20000, 0x20000},
        {17, 0x8000, 2, 0, 0},
        {17, 0, 0x8002, 0, 0},
        {31, 1, 0, 0, 0x80000000u},
        {32, 1, 0, 0, 0},
        {-1, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bit << " " << c.on << " " << c.mode);
        gWarnings = c.before;
        HUD_SetWarning(c.bit, c.on, c.mode);
        EXPECT_EQ(gWarnings, c.after);
    }
}

TEST_F(Warnings, CollisionArrowsSlideTowardTheNearestNearObject)
{
    SAShipData* data = SA_ShipData(ship_);
    data->threats[0] = enemy_;
    data->threatCount = 1;
    ship_->inst->size = 1000;
    enemy_->inst->size = 1000;
    setWorldPosition(enemy_, 0, 0, 2000);
    see(enemy_, 50, -200, 2000);
    HUD_UpdateCollisionWarning();
    // With these numbers the first term is 1000 * 0 / 8000 = 0, so a is 500 and the arrows stand
    // at their base offset.
    const int32_t a = 1000 * (2 * 2000 - 4000) / (2 * 4000) + 500;
    for (int slot = 8; slot < 12; ++slot)
        EXPECT_EQ(element(slot).shown, 1);
    EXPECT_EQ(at(8)->position[0], -50);
    EXPECT_EQ(at(8)->position[1], -a);
    EXPECT_EQ(at(10)->position[0], -a);
    EXPECT_EQ(at(10)->position[1], -62);
    EXPECT_EQ(at(11)->position[2], 1000);
    EXPECT_EQ(at(9)->detailLevel, 0);
    // Moving the view position from (50, -200) to (100, 100) takes the x of slot 10 from -500 to
    // 500, so the sign follows the side on which the enemy is seen.
    see(enemy_, 100, 100, 2000);
    HUD_UpdateCollisionWarning();
    EXPECT_EQ(at(10)->position[0], a);
    EXPECT_EQ(at(9)->position[1], a);
    // The view position stays at 2000, so it is the world distance that hides the arrows here.
    setWorldPosition(enemy_, 0, 0, 521000);
    HUD_UpdateCollisionWarning();
    EXPECT_EQ(element(8).shown, 0) << "beyond 520,000";
    data->threats[0] = nullptr;
    data->threatCount = 0;
}

TEST_F(Warnings, AnAlertIsDroppedOnlyAtTwiceTheDistanceItWasRaisedAt)
{
    struct Case {
        Fixed d;
        int32_t announced;
    };
    // The order of the rows matters, because each update starts from the alert the previous one
    // left. The distance 2,000,000 answers 0 in the first row but 1 after the alert was raised
    // below 1,500,000; it then holds up to 2,999,999 and falls at 3,000,000, twice the raising
    // distance.
    const Case cases[]
        = {{2000000, 0}, {1500000, 0}, {1499999, 1}, {2000000, 1}, {2999999, 1}, {3000000, 0}, {1499999, 1}};
    for (const Case& c : cases) {
        setWorldPosition(enemy_, 0, 0, c.d);
        HUD_UpdateAlert();
        EXPECT_EQ(gAlertAnnounced, c.announced) << c.d;
    }
    gAlertLevel = 2;
    HUD_UpdateAlert();
    EXPECT_EQ(gAlertAnnounced, 2) << "a level raised from outside";
    EXPECT_EQ(gAlertLevel, 0) << "cleared after every update";
    SAObject* missile = place(SAC_MISSILE, 0, 0, 0, 5000000);
    missile->group = 3;
    SA_MissileData(missile)->target = ship_;
    HUD_UpdateAlert();
    EXPECT_EQ(gAlertAnnounced, 2) << "a hostile missile aimed at the player";
    // Both causes have to go before the alert can fall to 0: the missile loses its target and the
    // enemy moves beyond 3,000,000.
    SA_MissileData(missile)->target = nullptr;
    setWorldPosition(enemy_, 0, 0, 5000000);
    HUD_UpdateAlert();
    EXPECT_EQ(gAlertAnnounced, 0);
}

TEST_F(Warnings, ATickerLineIsThroughAfterItsWidthAndTheBandHaveScrolled)
{
    // The line's width is its own; the band is the panel's width.
    RBM* panel = RBM_AllocBitmap(256, 64, 8, RBMF_CHUNKY | RBMF_NOMASK);
    ASSERT_NE(panel, nullptr);
    R3D_ClearTextureSlots();
    TestScreen screen = TestScreen::Rgb565();
    std::optional<TextureDevice> textures(std::in_place, screen.record());
    gTextureSlots[65].bitmap = panel;
    auto* line = static_cast<MessageLine*>(SYS_AllocMem(sizeof(MessageLine), MEMF_CLEAR));
    line->text = SYS_CopyText("hello");
    line->width = 300;
    SYS_AddTail(&gMessageLines, &line->node);
    setGameTime(1000);
    HUD_UpdateTicker();
    EXPECT_EQ(gTickerActive, 1);
    EXPECT_EQ(gTickerStart, 1000);
    // 557 * 1000 / 128 is 4351 after the fraction is cut, so at that time the last step is not
    // quite complete and the ticker is still active.
    const int32_t through = (300 + 256 + 1) * 1000 / 128;
    for (int32_t t : {through - 1, through}) {
        setGameTime(1000 + t);
        HUD_UpdateTicker();
        EXPECT_EQ(gTickerActive, 1) << t;
    }
    // One step of the scroll takes 1000 / 128 = 7.8 units of time, so 8 more are enough to
    // complete it.
    setGameTime(1000 + through + 8);
    HUD_UpdateTicker();
    EXPECT_EQ(gTickerActive, 0);
    EXPECT_TRUE(SYS_IsListEmpty(&gMessageLines));
    R3D_FreeTextures();
}

TEST_F(Warnings, TheWorldSetsTheMissileWarningThroughItsHook)
{
    // The hook is filled by hand here. The whole mask is compared, so the call must set the
    // missile's bit and touch no other, and a value of 0 must clear it again.
    gWorldHooks.setWarning = HUD_SetWarning;
    SA_SetWarning(kWarnMissile, 1, 2);
    EXPECT_EQ(gWarnings, 1u << kWarnMissile);
    SA_SetWarning(kWarnMissile, 0, 2);
    EXPECT_EQ(gWarnings, 0u);
}
