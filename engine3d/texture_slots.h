#pragma once
// The texture slots and their texture files.

#include <cstdint>

int32_t R3D_ClearTextureSlots();
int32_t R3D_LoadTextures();
void R3D_FreeTextures();
// Releases every body's material references.
void R3D_ReleaseBodyMaterials();
// Frees every record of the 3-D base's texture-format table and forgets both chosen formats.
void R3D_FreeTextureFormats();
