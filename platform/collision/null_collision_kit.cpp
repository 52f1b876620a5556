/*
 * Stands in for a collision library: no model is ever made, triangles are refused, and the counts
 * and the memory figure are zero.
 */
#include "platform/collision/collision_kit.h"

namespace {

CollisionKitModel* no_model()
{
    return nullptr;
}

bool no_triangle(CollisionKitModel*, const float*, const float*, const float*, int32_t)
{
    return false;
}

void no_operation(CollisionKitModel*) { }

int32_t no_collide(const double*, const double*, double, const CollisionKitModel*, const double*,
    const double*, double, const CollisionKitModel*, int32_t, CollisionKitResults* results)
{
    *results = {};
    // The results are cleared first, so a caller that reads them anyway finds no contacts.
    return kCollideNotProcessed;
}

uint64_t no_memory()
{
    return 0;
}

int32_t no_triangles(const CollisionKitModel*)
{
    return 0;
}

bool no_triangle_at(const CollisionKitModel*, int32_t, int32_t*, float[3][3])
{
    return false;
}

} // namespace

const PlatformCollisionKit kNullCollisionKit = {
    no_model, no_triangle, no_operation, no_operation, no_collide, no_memory, no_triangles, no_triangle_at};
// Starts on the null kit, so the pointer can be called through from the start.
const PlatformCollisionKit* gCollisionKit = &kNullCollisionKit;
