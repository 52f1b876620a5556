#pragma once
// Collision models of bodies and the collision test of instances. A body's model is built once, from the
// triangles of one detail group or as an octahedron of three extents, and lives as long as the body. Two
// instances collide when their models do; each instance then gets a push (the corner sums of the
// triangle pair found, in its body's 16.16 units), which the world turns into a contact point.

#include <cstdint>

#include "platform/collision/collision_kit.h"
#include "system/services.h"

struct B3DInstance;
struct B3DBody;

// The collision kit's model of one body.
struct B3DCollisionModel {
    CollisionKitModel* kit;
};

// Builds the collision model of the instance's body from detail group `detail` (the last group when the
// body has fewer) unless the body has one; sets instance flag 0x1000000 whenever the body exists.
void B3D_BuildCollisionModel(B3DInstance* instance, int32_t detail);
// Builds the body's model as the octahedron of the three extents (16.16) along the instance's axes
// unless the body has a model; sets instance flag 0x1000000 whenever the body exists.
void B3D_BuildOctahedronModel(B3DInstance* instance, Fixed extentX, Fixed extentY, Fixed extentZ);
// A new collision model, ready for triangles; null when memory ran out or the kit makes no models.
B3DCollisionModel* B3D_NewCollisionModel();
// Destroys a body's collision model.
void B3D_FreeCollisionModel(B3DCollisionModel* model);

// Tests instance A against instance B and, when they do not touch, A against B's children and A's
// children against B (those with flag 0x1000000). On a contact both counts gain the contact numbers,
// both pushes gain the corner sums (a child's push goes into its parent's, rotated and moved by its
// place), and the answer is 1. Answers 0 when they are too far apart to touch, -1 when a body is missing;
// otherwise, without a contact, the last child test's answer, or -1 when there was none.
int32_t B3D_CollideInstances(B3DInstance* a, B3DInstance* b, int32_t* countA, int32_t* countB);
// Runs the kit on the models of the two instances' bodies, placed as the instances are, stopping at the
// first contact. Answers 1 on a contact, 0 without (or when a body has no model).
int32_t B3D_TestInstanceModels(
    const B3DInstance* a, const B3DInstance* b, const B3DBody* bodyA, const B3DBody* bodyB);
// The kit's collide call; its results stay in B3D_KitResults until the next call.
int32_t B3D_KitCollide(const double r1[9], const double t1[3], double s1, const B3DCollisionModel* model1,
    const double r2[9], const double t2[3], double s2, const B3DCollisionModel* model2, int32_t flag);
const CollisionKitResults& B3D_KitResults();
// The bytes the collision models hold (the statistics line shows them in KB).
uint64_t B3D_CollisionMemoryBytes();
