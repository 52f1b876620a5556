// The targeting computer on a built sector: lock timeline, cursor frames, searches and tracking
// triangles.
#include "tests/flight/cockpit_fixture.h"

#include <gtest/gtest.h>


namespace {

// Counts the cockpit's script events in globals 0..3.
const char* kEvents = R"(
.global locked = 0
.global lost = 0
.global lockedId = 0
.global alerts = 0
.object 2100
    .func NotifyTargetLock(id)
        load @locked
        push 1
        add
        store @locked
        load $id
        store @lockedId
        return 0
    .endf
    .func NotifyTargetLost()
        load @lost
        push 1
        add
        store @lost
        return 0
    .endf
.endobj
)";

// Places one hostile ship and loads a script that records lock events, so that tests can follow
// gLockState, gTarget and the HUD elements over time. World and view positions are set separately:
// searches use the former, while cursors and triangles use the latter, which see() writes
// directly.
class Targeting : public CockpitTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because ship_ is used below.
        CockpitTest::SetUp();
        loadEvents(kEvents);
        enemy_ = place(SAC_SHIP, 1, 0, 0, 50000);
        enemy_->group = 3;
        SA_ShipData(ship_)->foeMask = 1u << 3;
        // A depth of 64000 gives whole numbers for the fractions tested: 1000 for a sixty-fourth,
        // 2000 for a thirty-second and 8000 for an eighth.
        see(enemy_, 0, 0, 64000);
        // Size 10 is far below 2000, so the cursor spread takes its lower bound unless a test
        // changes the size.
        enemy_->inst->size = 10;
        // Lock deadlines are counted from this time; a search started now ends at 6000.
        setGameTime(5000);
    }
    static void see(SAObject* o, Fixed ex, Fixed ey, Fixed ez)
    {
        o->inst->viewPosition[0] = ex;
        o->inst->viewPosition[1] = ey;
        o->inst->viewPosition[2] = ez;
    }
    // The index follows the order of the .global lines: 0 is locked, 1 is lost and 2 is lockedId.
    static int32_t global(int i) { return gStoryBase->globals[i]; }
    static const B3DInstance* at(int slot) { return gHUDElements[slot].instance; }
    SAObject* enemy_ = nullptr;
};

} // namespace

TEST_F(Targeting, ALockRunsFromSearchThroughLockingToLocked)
{
    HUD_SetTargetLock(4, nullptr);
    EXPECT_EQ(gLockState, 4);
    EXPECT_EQ(gLockDeadline, 6000);
    EXPECT_TRUE(gWarnings & (1u << kWarnTargeting));
    HUD_UpdateTargetCursor();
    EXPECT_EQ(element(HUD_CROSS).body, 8) << "searching";
    // A deadline has passed only when the time is greater than it, so 6001 is the first moment
    // after 6000. The search then picks the hostile ship and starts a new period of 1000, ending
    // at 7001.
    setGameTime(6001);
    HUD_UpdateTargetCursor();
    EXPECT_EQ(gLockState, 2);
    EXPECT_EQ(gTarget, enemy_);
    EXPECT_TRUE(gWarnings & (1u << kWarnLocking));
    EXPECT_EQ(gLockDeadline, 7001);
    // A second before the deadline the cursors stand at the centre, a sixty-fourth of the depth apart.
    HUD_UpdateTargetCursor();
    EXPECT_EQ(element(HUD_CROSS).body, 63) << "hostile";
    EXPECT_EQ(at(HUD_CURSOR1)->position[0], -1000);
    EXPECT_EQ(at(HUD_CURSOR1)->position[1], 1000);
    EXPECT_EQ(at(HUD_CURSOR3)->position[0], 1000);
    EXPECT_EQ(at(HUD_CURSOR1)->position[2], 64000);
    EXPECT_EQ(element(HUD_CURSOR4).shown, 1);
    EXPECT_EQ(at(HUD_CURSOR2)->detailLevel, 0);
    // The target moves off centre so that the end of the cursors' travel can be told from its
    // start. At the deadline the spread has grown from 1000 to 2000, which puts cursor 1 at 4400.
    see(enemy_, 6400, -3200, 64000);
    setGameTime(7001);
    HUD_UpdateTargetCursor();
    EXPECT_EQ(at(HUD_CURSOR1)->position[0], 6400 - 2000) << "at the deadline: the target and its spread";
    EXPECT_EQ(at(HUD_CURSOR1)->position[1], -3200 + 2000);
    EXPECT_EQ(gLockState, 2);
    EXPECT_EQ(global(0), 0);
    setGameTime(7002);
    HUD_UpdateTargetCursor();
    EXPECT_EQ(gLockState, 3);
    EXPECT_EQ(global(0), 1);
    EXPECT_EQ(global(2), enemy_->id);
    HUD_UpdateTargetCursor();
    EXPECT_EQ(at(HUD_CURSOR1)->size, 1000) << "locked: size a sixty-fourth of the depth";
}

TEST_F(Targeting, TheSpreadIsBoundByAThirtySecondAndAnEighthOfTheDepth)
{
    struct Case {
        Fixed size;
        Fixed expected;
    };
    const Case cases[] = {{10, 2000}, {1999, 2000}, {2000, 2000}, {2001, 2001}, {7999, 7999}, {8000, 8000},
        {8001, 8000}, {20000, 8000}};
    gTarget = enemy_;
    // Setting the state directly skips the locking period, so the cursors stand at their full
    // spread at once. With the target at x = 0, the position of cursor 2 is the spread itself.
    gLockState = 3;
    for (const Case& c : cases) {
        enemy_->inst->size = c.size;
        HUD_UpdateTargetCursor();
        EXPECT_EQ(at(HUD_CURSOR2)->position[0], c.expected) << c.size;
    }
}

TEST_F(Targeting, ALostTargetFallsBackToSearchingAndTellsTheScript)
{
    HUD_SetTargetLock(3, enemy_);
    EXPECT_EQ(global(0), 1);
    // Clearing gTarget behind the lock's back leaves state 3 without an object, which the next
    // update must notice.
    gTarget = nullptr;
    HUD_UpdateTargetCursor();
    EXPECT_EQ(gLockState, 1);
    EXPECT_EQ(global(1), 1);
    EXPECT_EQ(element(HUD_CROSS).body, 63) << "63 in the frame the target is gone";
    HUD_UpdateTargetCursor();
    EXPECT_EQ(element(HUD_CROSS).body, 8);
    // States 2 and 3 need an object and are refused without one, whereas 0 is accepted and also
    // clears both warnings.
    HUD_SetTargetLock(2, nullptr);
    HUD_SetTargetLock(3, nullptr);
    EXPECT_EQ(gLockState, 1) << "no object: unchanged";
    HUD_SetTargetLock(0, nullptr);
    EXPECT_EQ(gLockState, 0);
    EXPECT_EQ(gWarnings & ((1u << kWarnTargeting) | (1u << kWarnLocking)), 0u);
}

TEST_F(Targeting, TheWorldDropsAFreedTargetThroughItsHook)
{
    // SA_FreeObject reaches the targeting code only through these hooks: one names the tracked
    // object and the other lets the world drop it. After the free, enemy_ still holds the old
    // address and must not be dereferenced.
    gWorldHooks.trackedTarget = HUD_TrackedTarget;
    gWorldHooks.setTargetLock = HUD_SetTargetLock;
    HUD_SetTargetLock(3, enemy_);
    EXPECT_EQ(SA_TrackedTarget(), enemy_);
    SA_FreeObject(enemy_);
    EXPECT_EQ(gTarget, nullptr);
    EXPECT_EQ(gLockState, 1);
}

TEST_F(Targeting, AHiddenHUDStillLocks)
{
    gHUDVisible = 0;
    HUD_SetTargetLock(2, enemy_);
    // The lock requested at 5000 runs out at 6000, so a single update completes it and raises the
    // event, with the cross and cursors staying hidden.
    setGameTime(6001);
    HUD_UpdateTargetCursor();
    EXPECT_EQ(gLockState, 3);
    EXPECT_EQ(global(0), 1);
    EXPECT_EQ(element(HUD_CROSS).shown, 0);
    EXPECT_EQ(element(HUD_CURSOR1).shown, 0);
}

TEST_F(Targeting, TheNearestHostileKeepsTheEarlierOfTwoAtTheSameDistance)
{
    SAObject* second = place(SAC_SHIP, 1, 0, 50000, 0);
    second->group = 3;
    // This ship is by far the closest, but its group is not among the foes, so the search must
    // pass it over.
    SAObject* friendly = place(SAC_SHIP, 1, 0, 0, 100);
    (void)friendly;
    EXPECT_EQ(HUD_FindNearestHostile(), enemy_);
    setWorldPosition(second, 0, 49999, 0);
    EXPECT_EQ(HUD_FindNearestHostile(), second);
    // Both hostiles are moved together, since either one left nearby would still be found. The
    // limit itself is already out of reach.
    for (Fixed d : {1499999, 1500000}) {
        setWorldPosition(second, 0, d, 0);
        setWorldPosition(enemy_, 0, d, 0);
        EXPECT_EQ(HUD_FindNearestHostile() != nullptr, d < 1500000) << d;
    }
    gObjectBase->playerShip = nullptr;
    EXPECT_EQ(HUD_FindNearestHostile(), nullptr);
    gObjectBase->playerShip = ship_;
}

TEST_F(Targeting, TrackingTrianglesPointTowardTheTarget)
{
    gTarget = enemy_;
    struct Case {
        Fixed ex, ey, ez;
        Fixed u, v; // the border point
        int32_t angle; // of the triangles, as set (0, 0, -a)
        int32_t t1, t2;
    };
    // A point projects to 500 * x / z, so 750 at depth 1000 lands at 375, inside the border of
    // 500, and 1500 would land at 750 and is held at 500. The first triangle sits at half of that
    // point and the second at a third. At 249 neither shows, at 375 only the second, and at the
    // border both.
    const Case cases[] = {
        {0, 100000, 1000, 0, 400, 0, 1, 1}, // straight up, beyond: (0, H), pointing up
        {0, 100, 1000, 0, 50, 0, 0, 0}, // up, inside: the projection
        {100000, 0, 1000, 500, 0, -0x4000, 1, 1}, // right border
        {-100000, 0, 1000, -500, 0, -0xc000, 1, 1},
        {0, 0, -1000, 500, 0, -0x4000, 1, 1}, // behind the camera: always a border point
        {499, 0, 1000, 249, 0, -0x4000, 0, 0},
        {1500, 0, 1000, 500, 0, -0x4000, 1, 1}, // just beyond the right border
        {750, 0, 1000, 375, 0, -0x4000, 0, 1},
    };
    for (const Case& c : cases) {
        // Names the case in every failure below, including those from the matrix loop.
        SCOPED_TRACE(testing::Message() << c.ex << "," << c.ey << "," << c.ez);
        see(enemy_, c.ex, c.ey, c.ez);
        HUD_UpdateTrackingTriangles();
        EXPECT_EQ(at(HUD_TRACKTRI1)->position[0], c.u / 2);
        EXPECT_EQ(at(HUD_TRACKTRI1)->position[1], c.v / 2);
        EXPECT_EQ(at(HUD_TRACKTRI2)->position[0], c.u / 3);
        Fixed expected[9];
        SYS_FixMatrixFromAngles(expected, 0, 0, c.angle);
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(at(HUD_TRACKTRI1)->rotation[i], expected[i]);
        EXPECT_EQ(element(HUD_TRACKTRI1).shown, c.t1);
        EXPECT_EQ(element(HUD_TRACKTRI2).shown, c.t2);
    }
    gTarget = nullptr;
    HUD_UpdateTrackingTriangles();
    EXPECT_EQ(element(HUD_TRACKTRI1).shown, 0);
}
