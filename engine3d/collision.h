#pragma once
// Collision models of bodies and the collision test of instances.

#include <cstdint>

struct B3DInstance;
struct B3DCollisionModel;

// Builds the collision model of the instance's body at the detail level unless the body has one; sets
// instance flag 0x1000000 whenever the body exists.
void B3D_BuildCollisionModel(B3DInstance* instance, int32_t detail);
// Destroys a body's collision model.
void B3D_FreeCollisionModel(B3DCollisionModel* model);
