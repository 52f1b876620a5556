#pragma once
// Explosion effects and smoke instances that live for a set time, and the dust field around the camera.

#include <cstdint>

#include "system/services.h"

struct B3DInstance;
struct B3DScene;

extern ListHead gTimedEffects;
extern ListHead gTimedInstances;

// Frees every node of both lists with its instance (and a timed instance's name).
void B3D_EmptyTimedLists();

// The dust field: particles at coordinates 0..0xFFF0 (16.16) inside a cube of one unit around the dust
// camera, as many as the dust count; the dust scene's spotlight follows the camera.
constexpr int kDustSlots = 512;
constexpr int16_t kStartDustCount = 256;
constexpr int32_t kDustBody = 68;
struct DustSlot {
    Fixed position[3];
    B3DInstance* instance;
};
extern DustSlot gDustSlots[kDustSlots];
extern int16_t gDustCount;
extern B3DInstance* gDustSpotlight;

// Makes the particle of one dust slot in the dust scene; answers 1 (a failed allocation leaves the slot
// empty).
int32_t B3D_PlaceDust(B3DScene* scene, int32_t slot);
// A record that is being freed leaves the dust field: the spotlight and the slots that name it become
// null.
void B3D_ForgetDustInstance(B3DInstance* record);
