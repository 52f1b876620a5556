#pragma once
// Positional instance sounds: an instance whose body names a sound carries a looping 3-D sound while its
// scene's camera is within 32 times its size and the scene's budget of positional sounds allows.

#include <cstdint>

struct B3DInstance;
struct SFXSample;

// The number of positional sounds a scene may carry: the settings' count, halved below detail 35 and
// again below 15 while it stays at least 4.
int32_t SFX_PositionalBudget(int32_t count, int32_t detailLevel);
// Integer distance of two positions (world units), as the sound pass measures it.
int64_t SFX_SoundDistance(const int32_t a[3], const int32_t b[3]);
// Starts, updates or stops the instance's sound, then its sub-instances'; `counter` counts the sounds of
// the scene pass.
void SFX_UpdateInstanceSound(B3DInstance* instance, const B3DInstance* camera, int16_t* counter);

// On voice `index` of a positional sample's buffer set; 1/0.
int32_t SFX_Make3DInterface(SFXSample* sample, int32_t index);
int32_t SFX_Set3DParameters(SFXSample* sample, int32_t index, int32_t outsideAngle, int32_t insideAngle,
    const int32_t orientation[3], int32_t minDistance, int32_t maxDistance, int32_t volume,
    int32_t outsideVolume, int32_t deferred);
int32_t SFX_Set3DPosition(SFXSample* sample, int32_t index, const int32_t position[3], int32_t deferred);
int32_t SFX_Set3DVelocity(SFXSample* sample, int32_t index, const int32_t velocity[3], int32_t deferred);
int32_t SFX_Set3DVolume(
    SFXSample* sample, int32_t index, int32_t volume, int32_t outsideVolume, int32_t deferred);
int32_t SFX_Start3DBuffer(SFXSample* sample, int32_t index);
