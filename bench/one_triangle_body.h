/*
 * Builds a body with a single detail group in cleared body memory and registers it under the
 * caller's number.
 */
#pragma once
// A one-triangle body for the world's benchmarks, so that creating an instance reads no file.

#include <cstdint>

#include "engine3d/services.h"

inline void add_one_triangle_body(int32_t number)
{
    auto* body = static_cast<B3DBody*>(B3D_AllocBodyMem(sizeof(B3DBody), MEMF_CLEAR));
    body->number = number;
    body->groupCount = 1;
    body->groups = static_cast<B3DDetailGroup**>(B3D_AllocBodyMem(sizeof(B3DDetailGroup*), MEMF_CLEAR));
    auto* group = static_cast<B3DDetailGroup*>(B3D_AllocBodyMem(sizeof(B3DDetailGroup), MEMF_CLEAR));
    group->vertexCount = 3;
    group->vertices = static_cast<Fixed(*)[3]>(B3D_AllocBodyMem(3 * sizeof(Fixed[3]), MEMF_CLEAR));
    // Vertex 0 keeps the zeros of MEMF_CLEAR, so the corners are (0, 0, 0), (1, 0, 0) and (0, 1,
    // 0) in fixed point.
    group->vertices[1][0] = kFixedOne;
    group->vertices[2][1] = kFixedOne;
    group->size = kFixedOne;
    group->useCount = 1;
    body->groups[0] = group;
    B3D_AddBody(body);
}
