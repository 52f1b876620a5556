#pragma once
// The texture slots and their texture files.

#include <cstdint>

int32_t R3D_ClearTextureSlots();
int32_t R3D_LoadTextures();
void R3D_FreeTextures();
