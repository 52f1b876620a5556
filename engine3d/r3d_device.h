#pragma once
// The Direct3D device of the renderer.

#include <cstdint>

#include "platform/d3d/d3d.h"

// The open device: null while none is open. Hardware: the device's hardware description is the one in
// use (1), or it is an emulation device (0). Every scene viewport takes the background material by its
// handle (0 while there is none).
extern D3DDevice* gD3DDevice;
extern int32_t gD3DHardwareDevice;
extern D3DMaterial* gBackgroundMaterial;
extern uint32_t gBackgroundHandle;
// The z-buffer attached to the screen's render surface when one was made; null while the device is closed.
extern DDSurface* gZBufferSurface;

int32_t R3D_OpenDevice();
void R3D_CloseDevice();
// Chooses the 3-D device of the current display device (gDisplayDeviceIndex) that renders at the depth
// (0: any) and keeps textures somewhere; RGB beats mono unless the video flags prefer the ramp device.
// 1 with the index, or 0 when none qualifies.
int32_t R3D_ChooseDevice(int32_t depth, uint32_t videoFlags, int32_t* index);
