/*
 * Checks the state the object base opens in, how handles resolve to objects, how closing the base
 * tears down nested contents, and how delays are added on a circular clock. The cases start from
 * the empty base of the WorldTest fixture, create objects through its make helpers and read the
 * outcome from globals and scriptError(). An id resolves only while its object lives, so the id is
 * copied to a local before the object is freed.
 */
#include <gtest/gtest.h>

#include "tests/world/world_fixture.h"

using ObjectBaseTest = WorldTest;

TEST_F(ObjectBaseTest, OpensWithItsLibraryInSlot17AndEmptySlots)
{
    const LibrarySlot& slot = gStoryBase->slots[SLOT_SA];
    EXPECT_EQ(slot.dispatcher, SA_Dispatch);
    EXPECT_EQ(slot.completion, SA_ScriptAnswer);
    EXPECT_EQ(slot.secondCallback, nullptr);
    EXPECT_EQ(slot.names, kSANames);
    EXPECT_TRUE(SYS_IsListEmpty(&gObjectBase->objects));
    for (SAObject* sector : gObjectBase->sectors)
        EXPECT_EQ(sector, nullptr);
    EXPECT_EQ(gObjectBase->playerShip, nullptr);
    EXPECT_EQ(gObjectBase->viewAngle, 0x4000);
}

TEST_F(ObjectBaseTest, AnswersToHandleZeroLandInTheBaseAndToAFreedIdRaiseTheScriptError)
{
    SA_ScriptAnswer(0, 77);
    EXPECT_EQ(gObjectBase->answerFlag, 1);
    EXPECT_EQ(gObjectBase->answerValue, 77);
    EXPECT_FALSE(scriptError());

    SAObject* ship = make(SAC_SHIP, 1);
    const int32_t id = ship->id;
    SA_ScriptAnswer(id, 5);
    EXPECT_EQ(ship->answerFlag, 1);
    EXPECT_EQ(ship->answerValue, 5);
    EXPECT_FALSE(scriptError());

    SA_FreeObject(ship);
    SA_ScriptAnswer(id, 9);
    EXPECT_TRUE(scriptError());
    EXPECT_EQ(gObjectBase->answerValue, 77) << "nothing else changes";
}

TEST_F(ObjectBaseTest, FindRaisesNoScriptErrorWhereLookupDoes)
{
    SAObject* ship = make(SAC_SHIP, 1);
    EXPECT_EQ(SA_FindObject(ship->id), ship);
    EXPECT_EQ(SA_LookupObject(ship->id), ship);
    EXPECT_FALSE(scriptError());
    // Zero, the id after the only one issued, and -1 all fail to resolve. The find runs before the
    // lookup so that an error can be pinned on the right call, and the next pass expects no error
    // again, so scriptError() has to consume what it reports.
    for (int32_t id : {0, ship->id + 1, -1}) {
        EXPECT_EQ(SA_FindObject(id), nullptr);
        EXPECT_FALSE(scriptError()) << id;
        EXPECT_EQ(SA_LookupObject(id), nullptr);
        EXPECT_TRUE(scriptError()) << id;
    }
}

TEST_F(ObjectBaseTest, ClosingFreesObjectsNestedThreeDeepOnce)
{
    SAObject* sector = makeSector();
    SAObject* station = make(SAC_STATION);
    SAObject* ship = make(SAC_SHIP, 1);
    SAObject* laser = make(SAC_LASER);
    ASSERT_EQ(SA_MoveObjectIntoContainer(station, sector), 1);
    ASSERT_EQ(SA_MoveObjectIntoContainer(ship, station), 1);
    ASSERT_EQ(SA_MoveObjectIntoContainer(laser, ship), 1);
    // Four ids but three instances: the sector is an object without an instance.
    EXPECT_EQ(gObjectBase->ids->count, 4u);
    EXPECT_EQ(gB3DBase->instances->count, 3u);
    SA_CloseObjectBase();
    EXPECT_EQ(gObjectBase, nullptr);
    EXPECT_EQ(gB3DBase->instances->count, 0u) << "every instance went with its object";
    ASSERT_NE(SA_OpenObjectBase(), nullptr); // for the teardown
}

TEST_F(ObjectBaseTest, TimesWrapOnTheNineHourCircle)
{
    struct Case {
        int32_t now;
        int32_t delay;
        int32_t expected;
    };
    // The sum is reduced into 0 to kClockCircleMs - 1 in both directions: exactly one full circle
    // becomes 0, and 999 - 1000 = -1 becomes the last millisecond.
    const Case cases[] = {
        {kClockCircleMs - 1001, 1000, kClockCircleMs - 1},
        {kClockCircleMs - 1000, 1000, 0},
        {kClockCircleMs - 999, 1000, 1},
        {1001, -1000, 1},
        {1000, -1000, 0},
        {999, -1000, kClockCircleMs - 1},
    };
    for (const Case& c : cases) {
        int32_t shakeEnd = -1;
        // The lambda captures nothing, so it reaches the local through a static pointer that is
        // aimed again on each pass. The -1 start value is no valid time and would expose a hook
        // that was not called.
        static int32_t* sink;
        sink = &shakeEnd;
        gWorldHooks.setHitShakeEnd = [](int32_t time) { *sink = time; };
        setGameTime(c.now);
        SA_SetHitRappelDelay(c.delay);
        EXPECT_EQ(shakeEnd, c.expected) << c.now << " + " << c.delay;
    }
}

TEST_F(ObjectBaseTest, TheDumpWalksEveryObjectWithoutPrinting)
{
    SAObject* sector = makeSector();
    SAObject* ship = make(SAC_SHIP, 0);
    SA_MoveObjectIntoContainer(ship, sector);
    testing::internal::CaptureStdout();
    SA_DumpObject(nullptr);
    SA_DumpObject(sector);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}
