#include "engine3d/texture_slots.h"

#include <cstring>

#include "engine3d/b3d_base.h"
#include "engine3d/r3d_device.h"
#include "engine3d/scene.h"
#include "graphics2d/services.h"

R3DTextureSlot gTextureSlots[kTextureSlots];
int32_t gTexturesReleased = 0;

namespace {

// The slots that hold blank drawable bitmaps, and their size.
struct BlankSlot {
    int32_t slot;
    int16_t size;
};
constexpr BlankSlot kBlankSlots[] = {
    {61, 256},
    {62, 128},
    {63, 128},
    {64, 128},
    {65, 128},
    {66, 128},
    {236, 256},
};

int16_t blank_size(int32_t slot)
{
    for (const BlankSlot& blank : kBlankSlots)
        if (blank.slot == slot)
            return blank.size;
    return 0;
}

// First form of the slot's load: the blank bitmap of a drawable slot, in memory at the screen's depth with
// the screen's palette, until the texture formats and texture surfaces come with the 3-D device. Slots
// with texture files get no bitmap yet.
bool load_slot(int32_t slot)
{
    const int16_t size = blank_size(slot);
    RBM* screen = gDisplay ? gDisplay->visible : nullptr;
    if (!size || !screen)
        return false;
    const uint32_t pens = screen->depth == 16 ? RBMF_PENS16 : RBMF_PENS24;
    RBM* bitmap
        = RBM_AllocBitmap(size, size, screen->depth, RBMF_CHUNKY | RBMF_NOMASK | RBMF_OWNPALETTE | pens);
    if (!bitmap)
        return false;
    RBM_CopyPalette(screen, bitmap, 0, 0, 256);
    RBM_RebuildPenTables(bitmap);
    gTextureSlots[slot].bitmap = bitmap;
    return true;
}

} // namespace

int32_t R3D_ClearTextureSlots()
{
    std::memset(gTextureSlots, 0, sizeof gTextureSlots);
    return 1;
}

// First form: the texture files are loaded with the 3-D device's texture formats.
int32_t R3D_LoadTextures()
{
    return 1;
}

void R3D_FreeTextures()
{
    for (R3DTextureSlot& slot : gTextureSlots) {
        RBM_FreeBitmap(slot.bitmap);
        slot.bitmap = nullptr;
        slot.changed = 0;
    }
}

void R3D_ReleaseBodyMaterials() { }

void R3D_FreeTextureFormats()
{
    if (!gB3DBase)
        return;
    // No texture-format record exists before the device builds them.
    gB3DBase->textureFormats[0] = -1;
    gB3DBase->textureFormats[1] = -1;
}

RBM* R3D_LockTexture(int32_t slot, int32_t mode)
{
    if (!gB3DBase || slot < 0 || slot >= kTextureSlots)
        return nullptr;
    R3DTextureSlot& entry = gTextureSlots[slot];
    if (!entry.bitmap && !load_slot(slot))
        return nullptr;
    if (mode == 0) {
        entry.changed |= 1;
        return nullptr;
    }
    return entry.bitmap;
}

void R3D_ReleaseAllTextures()
{
    if (gTexturesReleased)
        return;
    gTexturesReleased = 1;
    if (gB3DBase) {
        for (ListNode* node = SYS_FirstNode(&gB3DBase->sceneList); node; node = SYS_NextNode(node)) {
            auto* scene = reinterpret_cast<B3DScene*>(node);
            if ((scene->flags & B3DSF_ENABLED) && !(scene->flags & B3DSF_CUSTOM)) {
                B3D_ReleaseSceneInstances(scene);
                R3D_ReleaseViewport(scene);
            }
        }
    }
    R3D_ReleaseBodyMaterials();
    R3D_FreeTextures();
    R3D_FreeTextureFormats();
    R3D_CloseDevice();
    GUI_FreeScreenResources();
    GUI_CloseScreen(0);
}
