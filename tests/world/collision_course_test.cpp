/*
 * Checks the course test between two ships on its own, without a sector or a collision pass.
 * SA_IsOnCollisionCourse only answers whether the other object is in the way, while
 * SA_CheckCollisionCourse also records it in the ship's threat list and sets its flags.
 */
#include <gtest/gtest.h>

#include "tests/world/world_fixture.h"
#include "world/collision_course.h"

namespace {
constexpr Fixed kSize = 10000; // summed sizes 20,000

class CollisionCourseTest : public WorldTest {
protected:
    SAObject* at(Fixed x, Fixed z)
    {
        SAObject* object = make(SAC_SHIP, 1);
        setWorldPosition(object, x, 0, z);
        object->inst->size = kSize;
        return object;
    }
};
} // namespace

TEST_F(CollisionCourseTest, TheConeAheadOfTheShip)
{
    struct Case {
        Fixed x, z;
        int32_t distance;
        bool player;
        int32_t on;
    };
    // Touching at any heading; ahead only below twice the sizes, the player up to 50,000 more; never
    // behind.
    const Case cases[] = {
        {0, -19000, 19999, false, 1},
        {0, -20000, 20000, false, 0},
        {0, 39999, 39999, false, 1},
        {0, 40000, 40000, false, 0},
        {0, 40000, 40000, true, 1},
        {0, 89999, 89999, true, 1},
        {0, 90000, 90000, true, 0},
        {0, -39999, 39999, false, 0},
        {35000, 15000, 38079, false, 0},
        {30000, 25000, 39051, false, 1},
    };
    for (const Case& c : cases) {
        SAObject* ship = at(0, 0);
        SAObject* other = at(c.x, c.z);
        gObjectBase->playerShip = c.player ? other : nullptr;
        // The distance is handed in rather than measured, so each case must state the one that
        // fits its position.
        EXPECT_EQ(SA_IsOnCollisionCourse(ship, other, c.distance), c.on) << c.x << ", " << c.z;
        gObjectBase->playerShip = nullptr;
        SA_FreeObject(other);
        SA_FreeObject(ship);
    }
}

TEST_F(CollisionCourseTest, TheSixthThreatOfAFrameIsDropped)
{
    SAObject* ship = at(0, 0);
    SAObject* others[6];
    for (SAObject*& other : others) {
        // Straight ahead at 30,000, below twice the summed sizes, so each of the six would count
        // by itself.
        other = at(0, 30000);
        SA_CheckCollisionCourse(ship, other, 30000);
    }
    EXPECT_EQ(SA_ShipData(ship)->threatCount, 5);
    // The fifth entry is still the fifth object: the sixth is dropped and does not replace an
    // earlier one.
    EXPECT_EQ(SA_ShipData(ship)->threats[4].object, others[4]);
    EXPECT_EQ(ship->flags & (SAF_COLLIDED | SAF_WARNCOLLISION), SAF_COLLIDED | SAF_WARNCOLLISION);
}

TEST_F(CollisionCourseTest, AnAvoidingShipCountsEverythingNearWithoutTheCone)
{
    struct Case {
        int32_t distance;
        int16_t threats;
    };
    // Four times the summed sizes plus 50,000 is 130,000.
    for (const Case& c : {Case {129999, 1}, Case {130000, 1}, Case {130001, 0}}) {
        SAObject* ship = at(0, 0);
        // Behind the ship and far beyond 40,000, so the cone would refuse it; only the avoidance
        // course lets it count.
        SAObject* behind = at(0, -c.distance);
        SA_ShipData(ship)->courseType = CourseAvoidCollision;
        SA_CheckCollisionCourse(ship, behind, c.distance);
        EXPECT_EQ(SA_ShipData(ship)->threatCount, c.threats) << c.distance;
        SA_FreeObject(behind);
        SA_FreeObject(ship);
    }
}
