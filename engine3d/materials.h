#pragma once
// The material table shared by the bodies and the texture slots.

#include <cstdint>

struct BodyMaterialDesc;

// The index of the material-table entry that a body's material description maps to, by its texture
// number, colours, transparency and reference textures; sets BMDF_TRANSPARENT in the description's flags
// when its transparency is not 0. Takes no use of the entry.
int32_t R3D_FindMaterial(BodyMaterialDesc* description);
// Drops one use of a material-table entry (and of its reference entries); a built-in entry never changes.
void R3D_ReleaseMaterial(int32_t index);
