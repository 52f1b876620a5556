/*
 * Forwards engine calls to the layers above through one global table of function pointers, testing
 * the pointer at each call and answering a neutral value when it is null.
 */
#include "engine3d/hooks.h"

// The empty initialiser leaves every pointer null, so the wrappers can be called before start-up
// has filled the table.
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

int32_t B3D_PlaceListener()
{
    return gEngine3DHooks.placeListener ? gEngine3DHooks.placeListener() : 1;
}

int32_t B3D_CommitListener()
{
    return gEngine3DHooks.commitListener ? gEngine3DHooks.commitListener() : 1;
}

void B3D_UpdateInstanceSound(B3DInstance* instance, const B3DInstance* camera, int16_t* counter)
{
    if (gEngine3DHooks.updateInstanceSound)
        gEngine3DHooks.updateInstanceSound(instance, camera, counter);
}

int32_t B3D_PlayTextureMovie(const int32_t (&movie)[7], int32_t slot)
{
    return gEngine3DHooks.playTextureMovie ? gEngine3DHooks.playTextureMovie(movie, slot) : -1;
}
