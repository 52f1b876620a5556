/*
 * Gives a ship its courses, mostly through script library commands, and steps the world until the
 * waiting requester is answered. A command that has to wait returns no value at once; its reply
 * comes later as a pair of handle and result, 1 when the course has ended and 3 when it was
 * aborted or displaced by a new command. Several tests set the next evaluation time to now, so
 * that a single frame is enough to decide. Others call the movement step alone, to keep the clock
 * exactly where they put it.
 */
#include <gtest/gtest.h>

#include "tests/world/world_fixture.h"

namespace {
class FlyingCoursesTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        system_.base().frameDelay = 20;
        setGameTime(10000);
        gObjectBase->worldRunning = 1;
        sector_ = makeSector();
        ship_ = place(SAC_SHIP, 1);
    }
    SAObject* place(int16_t mainType, int16_t subType = 0)
    {
        SAObject* object = make(mainType, subType);
        EXPECT_EQ(SA_MoveObjectIntoContainer(object, sector_), 1);
        setWorldPosition(object, 0, 0, 0);
        return object;
    }
    // Steps frames until the requester got an answer; the answers and the frames run.
    std::vector<WorldReply> runUntilAnswered(int frames, int* ran = nullptr)
    {
        // Returns at the first frame that brings a reply, so a caller sees the earliest answer.
        // The count in ran starts at 1 and is left untouched if the frames run out.
        for (int k = 0; k < frames; ++k) {
            SA_WorldStep();
            setGameTime(system_.base().gameTime + system_.base().frameDelay);
            std::vector<WorldReply> got = frame();
            if (!got.empty()) {
                if (ran)
                    *ran = k + 1;
                return got;
            }
        }
        return {};
    }
    SAShipData* data() { return SA_ShipData(ship_); }

    SAObject* sector_ = nullptr;
    SAObject* ship_ = nullptr;
};
} // namespace

TEST_F(FlyingCoursesTest, AShipFliesToAPointAndStopsWithinItsRadius)
{
    const Fixed radius = 20000;
    EXPECT_EQ(sa("SA_MovePos", {ship_->id, 300000, 0, 2000000, radius}, 5), std::nullopt);
    int frames = 0;
    EXPECT_EQ(runUntilAnswered(3000, &frames), (std::vector<WorldReply> {{5, 1}}));
    const Fixed point[3] = {300000, 0, 2000000};
    // The ship may be past the edge of the radius by what it flies in one frame: a frame is 20
    // clock units, a fiftieth of 1000, and 1 more allows for rounding.
    EXPECT_LT(SA_MaxNormDistance(ship_->inst->position, point), radius + ship_->speed / 50 + 1);
    EXPECT_EQ(data()->courseType, CourseNone);
    // The course is over by now, so these 200 frames just give the ship time to brake.
    runUntilAnswered(200);
    EXPECT_EQ(ship_->speed, 0) << "it stops after arriving";
    EXPECT_GT(frames, 10);
}

// The ship already stands on the point, at distance 0, and still gets no answer in 200 frames: a
// radius of 0 keeps the course open.
TEST_F(FlyingCoursesTest, MovePosWithRadiusZeroNeverEnds)
{
    EXPECT_EQ(sa("SA_MovePos", {ship_->id, 0, 0, 0, 0}, 5), std::nullopt);
    EXPECT_TRUE(runUntilAnswered(200).empty());
    EXPECT_EQ(data()->courseType, CourseMovePos);
}

TEST_F(FlyingCoursesTest, TurningToATargetAhead)
{
    SAObject* target = place(SAC_SHIP, 1);
    setWorldPosition(target, 0, 0, 100000);
    EXPECT_EQ(sa("SA_TurnToObject", {ship_->id, target->id}, 6), std::nullopt);
    // Makes the evaluation due at once; otherwise the single frame below might pass before the
    // heading is judged.
    data()->nextEvalTime = SA_Now();
    EXPECT_EQ(runUntilAnswered(1), (std::vector<WorldReply> {{6, 1}}));
    // A finished turn passes into holding the heading instead of ending with no course, and the
    // roll below belongs to that state.
    EXPECT_EQ(data()->courseType, CourseHoldHeading);
    runUntilAnswered(1);
    EXPECT_EQ(ship_->rollSpeed, SA_ObjectType(ship_)->rollStep) << "holding, it rolls";

    // A target that leaves the sector aborts before the next evaluation time.
    data()->nextEvalTime = SYS_ClockAdd(SA_Now(), 100000);
    EXPECT_EQ(sa("SA_TurnToObject", {ship_->id, target->id}, 7), std::nullopt);
    SAObject* station = place(SAC_STATION, 0);
    // Moving the target into the station takes it out of the sector. The next evaluation is 100000
    // units away, so the answer 3 after one frame comes from a check that does not wait for it.
    ASSERT_EQ(SA_MoveObjectIntoContainer(target, station), 1);
    EXPECT_EQ(runUntilAnswered(1), (std::vector<WorldReply> {{7, 3}}));
}

// Sets the course and its waiter by hand, with 1000 units to go. The stages change at quarters of
// that time: 751 left is stage 1, 750 to 501 stage 2, 500 is stage 3, and 250 down to 1 is stage
// 4.
TEST_F(FlyingCoursesTest, WarpingShowsFourStagesAndAnswersOnce)
{
    data()->courseType = CourseWarpAway;
    data()->warpTime = SYS_ClockAdd(SA_Now(), 1000);
    ship_->waitSlot = kWorldRequesterSlot;
    ship_->waitHandle = 8;
    struct Case {
        int32_t before;
        int32_t effect;
    };
    for (const Case& c :
        {Case {751, 1}, Case {750, 2}, Case {501, 2}, Case {500, 3}, Case {250, 4}, Case {1, 4}}) {
        // The clock is set from the end of the warp backwards, so each case states the time left;
        // no frame is stepped that would shift it.
        setGameTime(SYS_ClockAdd(data()->warpTime, -c.before));
        SA_MoveObjects(sector_);
        EXPECT_EQ(ship_->inst->overrideEffect, c.effect) << c.before;
        EXPECT_TRUE(takeReplies().empty());
    }
    setGameTime(data()->warpTime);
    SA_MoveObjects(sector_);
    EXPECT_EQ(takeReplies(), (std::vector<WorldReply> {{8, 1}}));
    // The time is still at the end of the warp, but the waiter has had its answer, so a second
    // pass must stay silent.
    SA_MoveObjects(sector_);
    EXPECT_TRUE(takeReplies().empty());
}

TEST_F(FlyingCoursesTest, FlyingOutOfASectorWithoutContainers)
{
    ship_->flags |= SAF_CONTAINER; // the ship itself does not count
    ship_->desiredSpeed = 500;
    EXPECT_EQ(sa("SA_FlyObjectOutOfSector", {ship_->id}, 9), std::nullopt);
    data()->nextEvalTime = SA_Now();
    EXPECT_EQ(runUntilAnswered(1), (std::vector<WorldReply> {{9, 1}}));
    // With nothing to fly out from, the course counts as done and the earlier desired speed of 500
    // is taken back.
    EXPECT_EQ(ship_->desiredSpeed, 0);

    SAObject* station = place(SAC_STATION, 0);
    // Now there is a container to get away from: the course stays open and orders the ship to its
    // top speed.
    setWorldPosition(station, 0, 0, 100000);
    EXPECT_EQ(sa("SA_FlyObjectOutOfSector", {ship_->id}, 9), std::nullopt);
    data()->nextEvalTime = SA_Now();
    EXPECT_TRUE(runUntilAnswered(1).empty());
    EXPECT_EQ(ship_->desiredSpeed, SA_GetMaxSpeed(ship_));
}

// The ship stands at angles 0, so the third angle is the whole roll to make. A difference of 0x5b
// (91) still counts as reached, 0x5c (92) does not.
TEST_F(FlyingCoursesTest, RotatingToTheShipsOwnAnglesEndsAtOnce)
{
    EXPECT_EQ(sa("SA_RotateToAngles", {ship_->id, 0, 0, 0x5b}, 10), std::nullopt);
    EXPECT_EQ(runUntilAnswered(1), (std::vector<WorldReply> {{10, 1}}));
    EXPECT_EQ(sa("SA_RotateToAngles", {ship_->id, 0, 0, 0x5c}, 11), std::nullopt);
    EXPECT_TRUE(runUntilAnswered(1).empty()) << "beyond the tolerance it rolls first";
    EXPECT_GT(ship_->rollSpeed, 0);
}

TEST_F(FlyingCoursesTest, GlidingTowardOrAwayFromAPoint)
{
    EXPECT_EQ(sa("SA_GlidePos", {ship_->id, 0, 0, 222000, 0, 222 * 100}, 12), std::nullopt);
    SA_MoveObjects(sector_);
    // The point lies straight ahead on z, so the whole speed of 222 * 100 = 22200 goes into the z
    // part. A negative speed glides away from the same point.
    EXPECT_EQ(ship_->glideZ, 22200);
    EXPECT_EQ(sa("SA_GlidePos", {ship_->id, 0, 0, 222000, 0, -222 * 100}, 13), std::nullopt);
    EXPECT_EQ(frame(), (std::vector<WorldReply> {{12, 3}})) << "the displaced waiter";
    SA_MoveObjects(sector_);
    EXPECT_EQ(ship_->glideZ, -22200);
    // The ship was gliding away, so it is put on the point by hand; standing there ends the glide
    // and clears its speed.
    setWorldPosition(ship_, 0, 0, 222000);
    SA_MoveObjects(sector_);
    EXPECT_EQ(frame(), (std::vector<WorldReply> {{13, 1}})) << "exactly on the point";
    EXPECT_EQ(ship_->glideZ, 0);
}

TEST_F(FlyingCoursesTest, AShipRidesItsCutRowRelativeToTheMovingTarget)
{
    // Row 5 stands 10.0 along x of the target; row 6 elsewhere.
    folder_.write("cut/00070.bod",
        "VER:2;\n"
        "P 5; B 500; { 0; 655360;0;0; 0;0;0; 0; -1; }\n"
        "P 6; B 500; { 0; 0;655360;0; 0;0;0; 0; -1; }\n");
    SAObject* target = place(SAC_SHIP, 1);
    setWorldPosition(target, 1000000, 0, 0);
    // The arguments after the two ids are the cut number, 70, and the row the ship rides, 5.
    EXPECT_EQ(sa("SA_FollowObjectByCut", {ship_->id, target->id, 70, 5}, 6), std::nullopt);
    EXPECT_TRUE(runUntilAnswered(1).empty());
    // Target position plus row offset: 1000000 + 655360, where 655360 is 10.0 in 65536ths.
    EXPECT_EQ(ship_->inst->position[0], 1000000 + 655360);
    EXPECT_EQ(ship_->inst->position[1], 0);
    setWorldPosition(target, 2000000, 0, 0);
    EXPECT_TRUE(runUntilAnswered(1).empty()) << "never ends by itself";
    EXPECT_EQ(ship_->inst->position[0], 2000000 + 655360) << "follows the target";

    // A row the cut lacks leaves the ship where it is; a cut that cannot be had too. Each new command
    // answers the waiter of the one before 3.
    int32_t handle = 7;
    // Cut 70 exists but has no row 7; cut 71 was never written. Handle 7 displaces waiter 6 and
    // handle 8 displaces waiter 7, and in both cases the course itself stays set.
    for (int32_t cut : {70, 71}) {
        EXPECT_EQ(sa("SA_FollowObjectByCut", {ship_->id, target->id, cut, 7}, handle), std::nullopt);
        setWorldPosition(ship_, 5, 6, 7);
        EXPECT_EQ(runUntilAnswered(1), (std::vector<WorldReply> {{handle - 1, 3}})) << cut;
        EXPECT_EQ(ship_->inst->position[0], 5) << cut;
        EXPECT_EQ(data()->courseType, CourseFollowByCut) << cut;
        ++handle;
    }
    EXPECT_EQ(sa("SA_FollowObjectByCut", {ship_->id, target->id, 70, 5}, 9), std::nullopt);
    EXPECT_EQ(runUntilAnswered(1), (std::vector<WorldReply> {{8, 3}}));
    // Losing the target, unlike a missing row, ends the course: the waiter gets 3 and the ship is
    // left without one.
    data()->target = nullptr;
    EXPECT_EQ(runUntilAnswered(1), (std::vector<WorldReply> {{9, 3}})) << "no target";
    EXPECT_EQ(data()->courseType, CourseNone);
}
