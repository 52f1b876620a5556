#pragma once
// The B3D_ and J3D_ script library of registry slot 16, and the lens-flare set-up that takes and the
// game use.

#include <cstdint>

struct B3DInstance;
struct B3DScene;

// The bodies of the 13 lens flares of a light, in the order they are made.
inline constexpr int32_t kLensFlareBodies[] = {98, 224, 98, 96, 96, 94, 94, 94, 31, 132, 91, 90, 31};
constexpr int32_t kFlareProbeBody = 195;

// The dispatcher of the library: answers the caller once and returns 1.
int32_t B3D_Dispatch(int32_t callerSlot, int32_t callerHandle, int32_t index, int32_t count, int32_t* args);
// Gives the light its 13 lens-flare instances in the flare-check scene, chained to it (the last made
// first).
void B3D_AddLensFlare(B3DInstance* light);
// The flare-check scene, made with its camera and the flare probe on first use; null when it cannot be
// made.
B3DScene* B3D_EnsureFlareCheck();
