#pragma once
// The texture slots: one per entry of the material table, holding the slot's picture in a texture pixel
// format of the 3-D device (from "Tex/true/%d.jpg" and its alpha mask "Tex/true/x%d.jpg") or a blank
// bitmap other subsystems draw into, and the slot's Direct3D material; the table of the device's texture
// formats; the handle maps that name texture surfaces by number; and the textures' life with the device.

#include <cstdint>

#include "engine3d/r3d_device.h"
#include "platform/d3d/d3d.h"
#include "system/services.h"

struct RBM;

constexpr int kTextureSlots = 281;

// The slot's Direct3D material: its description, the material object and the material's handle.
struct R3DMaterialBlock {
    D3DMaterialDesc desc;
    D3DMaterial* material;
    uint32_t handle;
};

struct R3DTextureSlot {
    int16_t cachePage; // the cache class, later the cache page of the slot's texture; -1: no class fits
    int16_t cacheIndex;
    RBM* bitmap; // the slot's picture, a blank drawable bitmap, or none
    uint32_t changed; // bit 0: drawn into, to be uploaded again
    R3DMaterialBlock* materialBlock;
    int32_t textureHandle;
};

// Format kinds.
constexpr int16_t R3DTF_PALETTE8 = 1;
constexpr int16_t R3DTF_PALETTE4 = 2;
constexpr int16_t R3DTF_RGB = 4;

struct R3DChannel {
    uint32_t mask;
    int16_t width; // the run of set bits from the lowest; -1 for an empty mask
    int16_t shift;
};

// One texture pixel format of the chosen 3-D device, kept in the 3-D base's format table under the key
// index + 1.
struct R3DTextureFormat {
    int32_t index;
    int16_t kind;
    int16_t bitCount;
    R3DChannel red, green, blue, alpha;
};

// Two Direct3D flags of the settings as the texture code reads them: the device sets the first when its
// alpha format has a one-bit mask (so colour keys work) and the second when it has one texture format
// only (so no alpha textures). D3DF_MIPMAP is the system base's.
constexpr uint32_t D3DF_COLOURKEYS = D3DF_ONEBITALPHA;
constexpr uint32_t D3DF_NOALPHATEXTURES = D3DF_ONEFORMAT;

extern R3DTextureSlot gTextureSlots[kTextureSlots];
// Set once the textures, the 3-D device and the screen were released for a device re-open; cleared when
// the re-open opens the screen again. While it is set, R3D_ReleaseAllTextures does nothing.
extern int32_t gTexturesReleased;
// The entry of the 3-D device's texture format list that alpha textures are made in; while an alpha
// texture is made it is exchanged with gTextureSurfaceFormat. -1: none.
extern int32_t gAlphaSurfaceFormat;
// The last texture handle given out; 0 while the handle maps are empty.
extern int32_t gTextureHandleCounter;

// Clears every slot, sets the material count to the table's and empties the handle maps; answers 1.
int32_t R3D_ClearTextureSlots();
// Makes the format records of the chosen 3-D device's texture formats and chooses the main and alpha
// formats into choice[0] and choice[1] (both -1 on entry): 1, or 0 when a record cannot be made.
int32_t R3D_BuildTextureFormats(int32_t choice[2]);
// Builds the format table when it is empty and uses its choice: the 3-D base's main and alpha format
// indices and the surface formats of texture and alpha textures. 1, or 0 without a chosen 3-D device or
// when a record cannot be made.
int32_t R3D_ChooseTextureFormats();
// Frees every record of the 3-D base's texture-format table and forgets both chosen formats.
void R3D_FreeTextureFormats();
// The format record of a format index, or none.
const R3DTextureFormat* R3D_FindTextureFormat(int32_t index);
// The format of a slot's texture: the alpha format for an alpha material while alpha textures are on.
const R3DTextureFormat* R3D_SlotTextureFormat(int32_t slot);
// Alpha textures are on: the settings' Direct3D flags lack D3DF_NOALPHATEXTURES.
bool R3D_AlphaTexturesOn();
// The slot's material is an alpha material and alpha textures are on: its texture is in the alpha format.
bool R3D_SlotUsesAlphaFormat(int32_t slot);
// The bits per pixel of the slot's texture format (8 and 4 for the palette kinds); 0 without a format.
int32_t R3D_TextureDepth(int32_t slot);
// Loads the slot's picture, texture number n: 1 when the slot has its bitmap, 0 otherwise.
int32_t R3D_LoadTextureSlot(int32_t slot, int32_t n);
// Loads the slot with its material's texture number once the 3-D base and its formats exist; 0 otherwise.
int32_t R3D_EnsureTextureSlot(int32_t slot);
// Loads every textured slot and makes every slot's Direct3D material and texture cache place: 1, or 0 when
// the device refuses one. The formats are chosen first when the device's open did not choose them; before
// the 3-D device is open there is nothing to make materials with, and it answers 1.
int32_t R3D_LoadTextures();
// Frees every slot's bitmap and material, the palette holders, the cache's pages and the handle maps,
// and clears the counted materials.
void R3D_FreeTextures();
// Releases every body's material references.
void R3D_ReleaseBodyMaterials();
// Mode 1: the slot's bitmap to draw into (loaded on demand), or none before the 3-D base and its formats
// exist or when the slot has no picture. Mode 0: marks the slot's bitmap changed, so that it is uploaded
// again, and answers none.
RBM* R3D_LockTexture(int32_t slot, int32_t mode);
// A source colour key of that raw value on the bitmap's surface: 1, or 0 without a surface or on failure.
int32_t RBM_SetColourKey(RBM* bitmap, uint32_t value);
// Bracket every conversion into a texture format: the display layout becomes the format's, and back.
void R3D_UseTextureLayout(const R3DTextureFormat* format);
void R3D_RestoreScreenLayout();
// The handle of the texture of the bitmap's surface, given out on first sight; 0 without a texture.
int32_t R3D_TextureHandle(RBM* bitmap);
// Empties both handle maps; the next handle given out is 1 again.
void R3D_ClearTextureHandleMaps();
// The texture surface a handle names now, or none.
DDSurface* R3D_TextureOfHandle(int32_t handle);
// Two textures exchange their handles in both maps; nothing unless both are known.
void R3D_ExchangeTextureHandles(DDSurface* a, DDSurface* b);
// Before the screen is opened again: releases the device resources of the enabled scenes and their
// viewports, the bodies' materials, the textures, the texture formats, the 3-D device, the screen
// resources and the screen (its window stays). Once per open: nothing while gTexturesReleased is set.
void R3D_ReleaseAllTextures();
