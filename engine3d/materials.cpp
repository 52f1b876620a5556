#include "engine3d/materials.h"

#include "engine3d/body_records.h"

namespace {
// The entries whose texture number is their own index; every other texture number has no entry.
constexpr int32_t kFirstTexturedEntry = 23;
constexpr int32_t kLastTexturedEntry = 249;
} // namespace

// First form: the table's colour search comes with the table. Until then a textured description maps to
// the entry of its texture, and every other one to entry 0, where the search lands when no entry has the
// description's texture.
int32_t R3D_FindMaterial(BodyMaterialDesc* description)
{
    int16_t* words = description->words;
    if (words[kMaterialTransparencyWord] != 0)
        words[kMaterialFlagsWord] = static_cast<int16_t>(words[kMaterialFlagsWord] | BMDF_TRANSPARENT);
    const int32_t texture = static_cast<uint16_t>(words[kMaterialTextureWord]);
    return texture >= kFirstTexturedEntry && texture <= kLastTexturedEntry ? texture : 0;
}

// First form: releases the entry's reference entries and drops one use, clearing the entry at none; no
// entry of the built-in table has a use to drop.
void R3D_ReleaseMaterial(int32_t) { }
