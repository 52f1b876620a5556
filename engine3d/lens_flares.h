#pragma once
// Lens flares: a light that owns a chain of 13 flare bodies draws them in the flare-check scene, laid out
// on the line from its screen point through the screen centre, sized by its brightness and faded in and
// out over 200 ms as something with a collision model hides it from the camera or not.

#include <cstdint>

#include "system/services.h"

struct B3DInstance;

// The layout of the 13 flare bodies in chain order: small and large size (times 32 before use) and the
// 16.16 factor of the screen point (rows 0..3 sit on the light itself).
struct FlareRow {
    int32_t small, large;
    Fixed factor;
};
inline constexpr FlareRow kFlareRows[13] = {{10, 60, 65536}, {7, 45, 65536}, {6, 37, 65536}, {10, 150, 65536},
    {3, 10, 94371}, {1, 3, 39321}, {4, 14, 29491}, {3, 10, 21626}, {4, 12, -28180}, {3, 7, -41943},
    {5, 14, -65536}, {12, 31, -77987}, {4, 10, -89784}};
constexpr int32_t kFlareFullVisibility = 200;

// 1 when the light is hidden from the camera of any drawn scene by an instance with a collision model
// (or flares are off), 0 when it is seen.
int32_t B3D_FlareOccluded(B3DInstance* light);
// The size of a flare row at brightness f (0..0x10000) between its small and large size.
Fixed B3D_FlareSize(int32_t row, int64_t f);
// The flare placement of a light in front of the camera (depth above 100 and within the 90-degree
// view): the light joins the frame's flare list and its flare bodies take their place in the flare-check
// camera's frame, their sizes, their thinning by detail level and their roll.
void B3D_PlaceFlares(B3DInstance* light);
// Steps the visibility of every light of the frame's flare list by the frame delay, down while it is
// occluded and up while it is seen; the flare bodies of a light still visible are shown.
void B3D_FadeFlares();
