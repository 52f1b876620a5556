/*
 * Compares SABroadPhase with the plain test of SA_InCollisionBox on each pair. build() takes the
 * object list, which may hold nulls, and near() then gives the partners of one object whose
 * indices lie above a given limit, in rising order. Random sectors check the whole result, and a
 * second test checks the exact edge of the box.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/world/world_fixture.h"
#include "world/collision_broadphase.h"

namespace {
class CollisionBroadPhaseTest : public WorldTest { };
} // namespace

TEST_F(CollisionBroadPhaseTest, FindsTheSamePairsAsEveryPairInRandomSectors)
{
    // The fixed seed repeats the same number sequence on each run, so a failure can be reproduced.
    std::mt19937 random(20);
    for (int sector = 0; sector < 20; ++sector) {
        std::vector<SAObject*> objects;
        for (int k = 0; k < 60; ++k) {
            SAObject* object = make(SAC_SHIP, 1);
            // The half-width doubles from 100,000 to 1,600,000 over five sectors and then starts
            // again, giving crowded and sparse sectors.
            std::uniform_int_distribution<Fixed> place(-(100000 << (sector % 5)), 100000 << (sector % 5));
            std::uniform_int_distribution<Fixed> size(0, 20000);
            const Fixed x = place(random), y = place(random), z = place(random);
            setWorldPosition(object, x, y, z);
            object->inst->size = size(random);
            // Indices 5, 18, 31, 44 and 57 become null, as if the object had been freed during a
            // pass; indices must not shift.
            objects.push_back(k % 13 == 5 ? nullptr : object);
            if (k % 13 == 5)
                SA_FreeObject(object);
        }
        SABroadPhase broad;
        broad.build(objects);
        std::vector<size_t> near;
        size_t pairs = 0;
        for (size_t i = 0; i < objects.size(); ++i) {
            std::vector<size_t> expected;
            for (size_t j = i + 1; j < objects.size(); ++j)
                if (objects[i] && objects[j] && SA_InCollisionBox(objects[i], objects[j]))
                    expected.push_back(j);
            // The same vector is reused, so near() has to replace its old contents.
            broad.near(objects, i, i, near);
            EXPECT_EQ(near, expected) << "sector " << sector << ", object " << i;
            pairs += expected.size();
            if (!expected.empty()) {
                // Resuming after the first partner must give the rest without repeating it.
                broad.near(objects, i, expected[0], near);
                EXPECT_EQ(near, std::vector<size_t>(expected.begin() + 1, expected.end()))
                    << "after the first";
            }
        }
        // Only the tightest sectors are sure to be crowded; without pairs the comparison would
        // prove nothing.
        if (sector % 5 == 0) {
            EXPECT_GT(pairs, 0u) << "a dense sector has pairs";
        }
        for (SAObject* object : objects)
            if (object)
                SA_FreeObject(object);
    }
}

TEST_F(CollisionBroadPhaseTest, TheBoxEdgeAlongEachAxis)
{
    // Sizes 1,000 each: the box is 58,000.
    struct Case {
        Fixed offset;
        bool inside;
    };
    // 58,000 fits 4 * (1,000 + 1,000) + 50,000. The edge itself is inside, in both directions.
    for (int axis = 0; axis < 3; ++axis)
        for (const Case& c : {Case {57999, true}, Case {58000, true}, Case {58001, false},
                 Case {-58000, true}, Case {-58001, false}}) {
            SAObject* a = make(SAC_SHIP, 1);
            SAObject* b = make(SAC_SHIP, 1);
            a->inst->size = b->inst->size = 1000;
            setWorldPosition(a, 0, 0, 0);
            setWorldPosition(b, axis == 0 ? c.offset : 0, axis == 1 ? c.offset : 0, axis == 2 ? c.offset : 0);
            EXPECT_EQ(SA_InCollisionBox(a, b), c.inside) << axis << ", " << c.offset;
            std::vector<SAObject*> objects {a, b};
            SABroadPhase broad;
            broad.build(objects);
            std::vector<size_t> near;
            broad.near(objects, 0, 0, near);
            EXPECT_EQ(near.size(), c.inside ? 1u : 0u) << axis << ", " << c.offset;
            SA_FreeObject(b);
            SA_FreeObject(a);
        }
}
