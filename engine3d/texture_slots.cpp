#include "engine3d/texture_slots.h"

#include "engine3d/b3d_base.h"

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
void R3D_ReleaseBodyMaterials() { }

void R3D_FreeTextureFormats()
{
    if (!gB3DBase)
        return;
    // No texture-format record exists before the device builds them.
    gB3DBase->textureFormats[0] = -1;
    gB3DBase->textureFormats[1] = -1;
}
