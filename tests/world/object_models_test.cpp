#include <gtest/gtest.h>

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
