/*
 * Puts one pursuing ship and one target into a sector, gives the ship a course command through the
 * script library and checks when the course ends and with what answer. A test sets positions,
 * issues the command and then runs the world until a reply arrives as a pair of handle and value.
 * Value 1 reports that the aim was reached, value 3 that the target was lost. The limits for
 * attack and capture are built on a distance that grows with the sizes of both objects.
 */
#include <gtest/gtest.h>

#include "tests/world/world_fixture.h"

namespace {
class PursuitCoursesTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        system_.base().frameDelay = 20;
        setGameTime(10000);
        gObjectBase->worldRunning = 1;
        sector_ = makeSector();
        ship_ = place(SAC_SHIP, 1);
        target_ = place(SAC_SHIP, 1);
        ship_->inst->size = 1000;
        target_->inst->size = 2000;
    }
    SAObject* place(int16_t mainType, int16_t subType = 0)
    {
        SAObject* object = make(mainType, subType);
        EXPECT_EQ(SA_MoveObjectIntoContainer(object, sector_), 1);
        setWorldPosition(object, 0, 0, 0);
        return object;
    }
    // Gives the command by its script function and makes the first evaluation due now.
    void command(const char* name, std::vector<int32_t> args, int32_t handle)
    {
        // No immediate answer means that the script waits; its reply comes later from a frame.
        EXPECT_EQ(sa(name, args, handle), std::nullopt) << name;
        // An attack may otherwise get its first evaluation at a later time, and a test that moves
        // the objects just once would see no reaction.
        SA_ShipData(ship_)->nextEvalTime = SA_Now();
    }
    // Returns the replies of the first frame that has some, so an empty result means that all the
    // frames passed without one.
    std::vector<WorldReply> steps(int frames)
    {
        std::vector<WorldReply> all;
        for (int k = 0; k < frames && all.empty(); ++k) {
            SA_WorldStep();
            setGameTime(system_.base().gameTime + system_.base().frameDelay);
            all = frame();
        }
        return all;
    }
    // With the sizes from SetUp this is 2 * 1000 + 2 * 2000 = 6000.
    Fixed edge() const { return 2 * ship_->inst->size + 2 * target_->inst->size; }

    SAObject* sector_ = nullptr;
    SAObject* ship_ = nullptr;
    SAObject* target_ = nullptr;
};
} // namespace

TEST_F(PursuitCoursesTest, AnAttackEndsWhenTheTargetDies)
{
    setWorldPosition(target_, 0, 0, 5000000);
    command("SA_AttackObject", {ship_->id, target_->id}, 3);
    EXPECT_TRUE(steps(5).empty());
    EXPECT_EQ(ship_->desiredSpeed, SA_GetMaxSpeed(ship_)) << "far away: full speed";
    target_->flags |= SAF_DEAD;
    EXPECT_EQ(steps(5), (std::vector<WorldReply> {{3, 3}})) << "freed at the end of the frame, then lost";
    EXPECT_EQ(SA_ShipData(ship_)->courseType, CourseNone);
}

TEST_F(PursuitCoursesTest, AttackersCloseInAndReportWhenTheTargetIsBeforeTheNose)
{
    const Fixed e = edge();
    struct Case {
        const char* name;
        Fixed x, z;
        bool done;
    };
    // With e = 6000, an attack straight ahead ends at 105999 but not at 106000, and a capture ends
    // at 11999 but not at 12000.
    const Case cases[] = {
        {"SA_AttackObject", 0, e + 99999, true},
        {"SA_AttackObject", 0, e + 100000, false},
        {"SA_AttackObject", e + 50000, 0, false} /* close, but beside the nose */,
        {"SA_AttackObjectBig", e + 50000, 0, true},
        {"SA_AttackObjectBig", 0, e + 100000, false},
        {"SA_CaptureObject", 0, 2 * e - 1, true},
        {"SA_CaptureObject", 0, 2 * e, false},
    };
    int32_t handle = 10;
    for (const Case& c : cases) {
        setWorldPosition(ship_, 0, 0, 0);
        ship_->rotAlpha = ship_->rotBeta = ship_->rotGamma = 0;
        ship_->speed = 0;
        setWorldPosition(target_, c.x, 0, c.z);
        command(c.name, {ship_->id, target_->id}, ++handle);
        SA_MoveObjects(sector_);
        const std::vector<WorldReply> got = frame();
        EXPECT_EQ(!got.empty(), c.done) << c.name << " " << c.x << " " << c.z;
        // Stopping answers the script that still waits. The frame() below takes that reply away,
        // or the next case would count it as its own.
        if (!c.done)
            SA_StopObject(ship_, 0);
        frame();
    }
}

TEST_F(PursuitCoursesTest, TheApproachSpeedNeverFallsBelow2000)
{
    const Fixed e = edge();
    setWorldPosition(target_, 0, 0, e + 30000);
    target_->speed = 0;
    command("SA_AttackObjectBig", {ship_->id, target_->id}, 4);
    SA_MoveObjects(sector_);
    EXPECT_EQ(ship_->desiredSpeed, 2000);
}

TEST_F(PursuitCoursesTest, EscortAndFollowComeWithinTheirDistance)
{
    setWorldPosition(target_, 0, 0, 500000);
    command("SA_EscortObject", {ship_->id, target_->id, 0, 0, 0, 20000}, 5);
    // 3000 frames of 20 are a ceiling of 60000 in game time.
    EXPECT_EQ(steps(3000), (std::vector<WorldReply> {{5, 1}}));
    const Fixed* p = ship_->inst->position;
    EXPECT_LT(SA_MaxNormDistance(p, target_->inst->position), 20000 + 2000);

    setWorldPosition(target_, 0, 0, 0);
    setWorldPosition(ship_, 0, 0, 1000);
    command("SA_FollowObject", {ship_->id, target_->id, 0}, 6);
    EXPECT_EQ(steps(1), (std::vector<WorldReply> {{6, 1}})) << "already inside";
}
