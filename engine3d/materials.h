#pragma once
// The material table shared by the bodies and the texture slots: 281 built-in materials, the mapping of a
// body's material description to the nearest entry with the same texture (by the HSV conversion of the
// pens), the release of counted entries and the Direct3D material of each texture slot.

#include <array>
#include <cstdint>

struct BodyMaterialDesc;

constexpr int32_t kMaterialEntries = 281;
constexpr int32_t kLastMaterial = kMaterialEntries - 1;

// Material flags.
constexpr int16_t R3DMF_KEPT = 0x1; // a drawable texture: the bitmap is kept after upload, no mip levels
constexpr int16_t R3DMF_ADDITIVE = 0x2;
constexpr int16_t R3DMF_ALPHABLEND = 0x4;
constexpr int16_t R3DMF_WIREFRAME = 0x8;
constexpr int16_t R3DMF_TWOSIDED = 0x10;
constexpr int16_t R3DMF_FIRSTPASS = 0x20; // loaded in the first pass; its cache entry is locked
constexpr int16_t R3DMF_RAW = 0x40; // no stage or render states and no material
constexpr int16_t R3DMF_MULTIPLY = 0x80;
constexpr int16_t R3DMF_POINTSAMPLED = 0x100; // cleared on screens wider than 640 pixels
constexpr int16_t R3DMF_COLOURKEY = 0x200;
constexpr int16_t R3DMF_COMPANION = 0x4000; // set by the mesh builder on every companion

// Transparency words: opaque, and the alpha texture whose alpha comes from the texture.
constexpr int16_t kOpaque = 256;
constexpr int16_t kAlphaTexture = -1;
// Ambient words of a self-lit material: far above full brightness.
constexpr int16_t kSelfLit = 32767;
// The use count of a built-in (permanent) entry.
constexpr int16_t kBuiltInEntry = -1;

// One material, 24 signed 16-bit words in this order.
struct R3DMaterial {
    int16_t specular[3]; // red, green, blue, 0..255
    int16_t ambient[3]; // 0..255, or kSelfLit
    int16_t diffuse[3];
    int16_t texture; // 0: untextured; else the number of the texture files
    int16_t transparency; // kOpaque, kAlphaTexture, or the opacity in 1/256
    int16_t alpha; // the opacity in 1/256 when transparency is kAlphaTexture
    int16_t useCount; // kBuiltInEntry, or the uses of a counted entry
    int16_t flags;
    int16_t blankWidth; // not 0: a blank bitmap of this size to draw into, no file
    int16_t blankHeight;
    int16_t companion; // a second material of the mesh builder, 0: none
    int16_t power; // 0: derived from the specular colour
    int16_t reserved;
    int16_t emissive; // percent of the diffuse colour emitted
    int16_t reference1; // a material that goes with this one, 0: none
    int16_t reference1Parameter;
    int16_t reference2;
    int16_t reference2Parameter;
};
static_assert(sizeof(R3DMaterial) == 48);

// The table as built in; every entry is permanent.
extern const std::array<R3DMaterial, kMaterialEntries> kBuiltInMaterials;
// The table in use, initialised from the built-in one, and the number of its entries.
extern std::array<R3DMaterial, kMaterialEntries> gMaterials;
extern int32_t gMaterialCount;

// An alpha material takes its alpha from its texture.
inline bool R3D_IsAlphaMaterial(const R3DMaterial& material)
{
    return material.transparency == kAlphaTexture;
}

// The index of the entry that a body's material description maps to: among the entries with its texture
// number (and, for each reference texture it names, an entry reference with that texture), the one whose
// opacity and colours lie nearest; entry 0 when no entry qualifies. Sets BMDF_TRANSPARENT in the
// description's flags when its opacity is not full. Takes no use of the entry.
int32_t R3D_FindMaterial(BodyMaterialDesc* description);
// Drops one use of an entry after releasing its references; a counted entry is cleared at its last use.
// A built-in entry never changes.
void R3D_ReleaseMaterial(int32_t index);
// Clears every counted entry that is still in use.
void R3D_ClearCountedMaterials();
// Fills the texture slot's Direct3D material from its entry and takes its handle: 1, or 0 when the slot
// has no material or the device refuses.
int32_t R3D_SetupSlotMaterial(int32_t slot);
