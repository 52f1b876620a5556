#pragma once
// Takes: whole cuts played at once, an actor made for every row and the camera on the camera row; and the
// keyframe jobs whose state lives in each instance.

#include <cstdint>

struct B3DInstance;
struct B3DScene;
struct J3DCut;

// A take, in the take table of the 3-D base. The record and its actor array (actorCount pointers) are
// blocks of B3D_AllocCutMem.
struct J3DTake {
    int32_t id; // 0 when no id could be had
    J3DCut* cut; // null while the take is not running
    int32_t waitingSlot; // the caller answered when the take ends (0, 0 for none)
    int32_t waitingHandle;
    int32_t actorCount;
    B3DInstance** actors; // one per row; null for the camera row and for actors not made
    B3DScene* scene;
    B3DInstance* camera;
};

// A record that is being freed leaves every take: actor entries and cameras that name it become null.
void J3D_ForgetInstance(B3DInstance* record);
// A scene that is being freed leaves every take that plays in it.
void J3D_ForgetScene(B3DScene* scene);
// Stops and frees the current take of the scene slots and clears its entry.
void J3D_FreeCurrentTake();
