#pragma once
// The Direct3D device of the renderer.

#include <cstdint>

int32_t R3D_OpenDevice();
void R3D_CloseDevice();
