/*
 * Checks two things derived from an object's type: the sound parameter for its body and the
 * collision model of shots. The shot case builds the model with a real collision kit and tests it
 * by contact between two shots at growing distance.
 */
#include <gtest/gtest.h>

#include "platform/collision/collision_kit.h"
#include "tests/world/world_fixture.h"

using ObjectModelsTest = WorldTest;

TEST_F(ObjectModelsTest, StationsShipsAndMissilesGiveTheirBodiesTheTypesSound)
{
    struct Case {
        int16_t mainType;
        int32_t sound;
    };
    const Case cases[] = {
        {SAC_STATION, kStationSound},
        {SAC_STATION2, kStationSound},
        {SAC_SHIP, kShipEngineSound},
        {SAC_MISSILE, kMissileEngineSound},
        {SAC_LASER, 0},
        {SAC_GATE, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SA_TypeBodyParameter(make(c.mainType, 0)), c.sound) << c.mainType;
}

TEST_F(ObjectModelsTest, ShotsGetTheOctahedronOfTheirTypesExtents)
{
    // The kit is a global, so the previous one is kept and put back at the end for the tests that
    // follow.
    const PlatformCollisionKit* previousKit = gCollisionKit;
    gCollisionKit = &kFclCollisionKit;
    B3DBody* body = makeBody(kShotBody);
    SAObject* shot = make(SAC_SHOT, 0);
    EXPECT_NE(shot->inst->flags & B3DF_COLLISION_MODEL, 0u);
    ASSERT_NE(body->collisionModel, nullptr) << "the shot's body has a model now";

    // Two shots one behind the other touch while their octahedra, 0.5 of the size long each way, overlap.
    SAObject* other = make(SAC_SHOT, 0);
    // Each octahedron reaches half the size towards the other, so they meet at a distance of size
    // exactly, which still counts as contact; a sixteenth more separates them.
    const Fixed size = shot->inst->size;
    struct Case {
        Fixed z;
        int32_t contact;
    };
    const Case cases[] = {
        {size / 4, 1},
        {size - size / 16, 1},
        {size, 1},
        {size + size / 16, 0},
    };
    for (SAObject* object : {shot, other})
        for (int k = 0; k < 9; ++k)
            object->inst->worldRotation[k] = k % 4 == 0 ? kFixedOne : 0;
    for (const Case& c : cases) {
        setWorldPosition(shot, 0, 0, 0);
        setWorldPosition(other, 0, 0, c.z);
        EXPECT_EQ(B3D_TestInstanceModels(shot->inst, other->inst, body, body), c.contact) << c.z;
    }
    // Clearing the flag by hand shows that the rebuild sets it again and not just creation.
    shot->inst->flags &= ~B3DF_COLLISION_MODEL;
    SA_RebuildObjectModels(shot);
    EXPECT_NE(shot->inst->flags & B3DF_COLLISION_MODEL, 0u);
    SA_FreeObject(shot);
    SA_FreeObject(other);
    // The world is freed before the kit is switched back, so the models go while the kit that
    // built them is installed.
    B3D_FreeWorld();
    gCollisionKit = previousKit;
}
