#pragma once
// The Direct3D device of the renderer.

#include <cstdint>

int32_t R3D_OpenDevice();
void R3D_CloseDevice();
// Chooses the 3-D device of the current display device (gDisplayDeviceIndex) that renders at the depth
// (0: any) and keeps textures somewhere; RGB beats mono unless the video flags prefer the ramp device.
// 1 with the index, or 0 when none qualifies.
int32_t R3D_ChooseDevice(int32_t depth, uint32_t videoFlags, int32_t* index);
