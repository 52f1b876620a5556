#pragma once
// The texture slots: one per entry of the material table, holding the slot's picture in the texture
// pixel format or a blank bitmap other subsystems draw into, and the textures' life with the 3-D device.

#include <cstdint>

struct RBM;

constexpr int kTextureSlots = 281;

struct R3DTextureSlot {
    int16_t cachePage; // the cache class, later the cache page of the slot's texture
    int16_t cacheIndex;
    RBM* bitmap; // the slot's picture, a blank drawable bitmap, or none
    uint32_t changed; // bit 0: drawn into, to be uploaded again
    void* materialBlock;
    int32_t textureHandle;
};

extern R3DTextureSlot gTextureSlots[kTextureSlots];
// Set once the textures, the 3-D device and the screen were released for a device re-open; cleared when
// the re-open opens the screen again. While it is set, R3D_ReleaseAllTextures does nothing.
extern int32_t gTexturesReleased;

int32_t R3D_ClearTextureSlots();
int32_t R3D_LoadTextures();
// Frees every slot's bitmap.
void R3D_FreeTextures();
// Releases every body's material references.
void R3D_ReleaseBodyMaterials();
// Frees every record of the 3-D base's texture-format table and forgets both chosen formats.
void R3D_FreeTextureFormats();
// Mode 1: the slot's bitmap to draw into (loaded on demand), or none before the 3-D base and the screen
// exist or when the slot has no picture. Mode 0: marks the slot's bitmap changed, so that it is uploaded
// again, and answers none.
RBM* R3D_LockTexture(int32_t slot, int32_t mode);
// Before the screen is opened again: releases the device resources of the enabled scenes and their
// viewports, the bodies' materials, the textures, the texture formats, the 3-D device, the screen
// resources and the screen (its window stays). Once per open: nothing while gTexturesReleased is set.
void R3D_ReleaseAllTextures();
