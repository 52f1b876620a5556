#include "engine3d/materials.h"

// First form: releases the entry's reference entries and drops one use, clearing the entry at none; no
// body maps a material yet, so no entry has a use to drop.
void R3D_ReleaseMaterial(int32_t) { }
