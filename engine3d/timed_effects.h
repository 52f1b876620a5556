#pragma once
// Explosion effects and smoke instances that live for a set time, and the dust field around the camera.
// The world's effect code makes the nodes (blocks of SYS_AllocMem of their record's size) and adds them
// to the lists; every step moves, resizes, shows and finally frees them by the game clock.

#include <cstdint>

#include "system/services.h"

struct B3DInstance;
struct B3DScene;

// TimedEffect states and flags.
constexpr int32_t kTimedEffectWaiting = 1;
constexpr int32_t kTimedEffectRunning = 2;
constexpr uint32_t TEF_SIZE_CHANGES = 0x1; // the size runs from the start size to the end size
constexpr uint32_t TEF_DEBRIS = 0x4; // lives while the jobs of its children run

struct TimedEffect {
    ListNode node; // in gTimedEffects
    int32_t startTime; // game-clock ms at which the instance shows
    int32_t endTime;
    B3DInstance* instance; // owned; null once the instance was freed elsewhere
    int32_t state;
    uint32_t flags;
    Fixed startSize;
    Fixed endSize;
};

struct TimedInstance {
    ListNode node; // in gTimedInstances
    int32_t endTime; // game-clock ms
    B3DInstance* instance; // owned; null once the instance was freed elsewhere
    char* name; // owned (SYS_CopyText), or null
};

extern ListHead gTimedEffects;
extern ListHead gTimedInstances;

// One step of both lists, the effects first, each from head to tail, on the game clock and the frame
// delay of the system base. The camera is not used.
void B3D_UpdateTimedEffects(B3DInstance* camera);
// Frees every node of both lists with its instance (and a timed instance's name).
void B3D_EmptyTimedLists();
// A record that is being freed leaves the timed lists' nodes, which then end at their next step.
void B3D_ForgetTimedInstance(B3DInstance* record);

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

// Places every particle below the dust count at its slot's coordinate, or one unit below or above it,
// whichever lies within half a unit of the dust camera's fraction of a unit; then moves the dust camera to
// that fraction and the spotlight to the camera. Nothing without a dust scene and its camera.
void B3D_WrapDust();
// Makes the particle of one dust slot in the dust scene; answers 1 (a failed allocation leaves the slot
// empty).
int32_t B3D_PlaceDust(B3DScene* scene, int32_t slot);
// A record that is being freed leaves the dust field: the spotlight and the slots that name it become
// null.
void B3D_ForgetDustInstance(B3DInstance* record);
