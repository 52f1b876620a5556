#pragma once
// The material table shared by the bodies and the texture slots.

#include <cstdint>

// Drops one use of a material-table entry (and of its reference entries); a built-in entry never changes.
void R3D_ReleaseMaterial(int32_t index);
