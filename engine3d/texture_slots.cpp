#include "engine3d/texture_slots.h"

// First form: no texture slot is filled yet.
int32_t R3D_ClearTextureSlots()
{
    return 1;
}
int32_t R3D_LoadTextures()
{
    return 1;
}
void R3D_FreeTextures() { }
