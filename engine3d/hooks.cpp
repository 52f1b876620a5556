#include "engine3d/hooks.h"

Engine3DHooks gEngine3DHooks = {};

void B3D_StopSound(int32_t sample, int32_t channel)
{
    if (gEngine3DHooks.stopInstanceSound)
        gEngine3DHooks.stopInstanceSound(sample, channel);
}

int32_t B3D_SecondSectorsFilled()
{
    return gEngine3DHooks.secondSectorsFilled ? gEngine3DHooks.secondSectorsFilled() : 0;
}
