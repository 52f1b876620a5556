#include "engine3d/bodies.h"

#include "engine3d/b3d_base.h"
#include "engine3d/collision.h"
#include "engine3d/materials.h"

namespace {

// The body table's key of a body number: the number plus one keeps body 0 away from the key 0. The sum
// wraps like the 32-bit word it is.
int32_t body_key(int32_t n)
{
    return static_cast<int32_t>(static_cast<uint32_t>(n) + 1u);
}

void free_part(B3DPart* part)
{
    for (int16_t k = 0; k < part->polygonCount; ++k) {
        B3DPolygon& polygon = part->polygons[k];
        if (polygon.cornerCount > 0) {
            SYS_FreeMem(polygon.cornerIndices, static_cast<uint32_t>(polygon.cornerCount * sizeof(int16_t)));
            SYS_FreeMem(polygon.corners, static_cast<uint32_t>(polygon.cornerCount * sizeof(B3DCorner)));
        }
    }
    if (part->polygonCount > 0)
        SYS_FreeMem(part->polygons, static_cast<uint32_t>(part->polygonCount * sizeof(B3DPolygon)));
    SYS_FreeMem(part, sizeof(B3DPart));
}

void free_group(B3DDetailGroup* group)
{
    if (group->vertexCount > 0)
        SYS_FreeMem(group->vertices, static_cast<uint32_t>(group->vertexCount * sizeof(group->vertices[0])));
    for (int16_t p = 0; p < group->partCount; ++p) {
        B3DPart* part = group->parts[p];
        if (part->useCount >= 2)
            --part->useCount;
        else
            free_part(part);
    }
    if (group->partCount > 0)
        SYS_FreeMem(group->parts, static_cast<uint32_t>(group->partCount * sizeof(B3DPart*)));
    SYS_FreeMem(group, sizeof(B3DDetailGroup));
}

template<typename T> void free_table(T*& table, int32_t count)
{
    if (table && count > 0)
        SYS_FreeMem(table, static_cast<uint32_t>(count * sizeof(T)));
    table = nullptr;
}

} // namespace

B3DBody* B3D_FindLoadedBody(int32_t n)
{
    if (!gB3DBase)
        return nullptr;
    return SYS_IdTableFindRecord<B3DBody>(gB3DBase->bodyTable, body_key(n));
}

// First form: answers the bodies already in the body table; the reader of the body files ("V/%05d.bod",
// "V/%05d.pbd"), which builds the records and enters them with B3D_AddBody, comes with the body files.
B3DBody* B3D_LoadBody(int32_t n)
{
    return B3D_FindLoadedBody(n);
}

void B3D_AddBody(B3DBody* body)
{
    if (!gB3DBase || !body)
        return;
    SYS_AddTail(&gB3DBase->bodies, &body->node);
    if (SYS_IdTableAdd(gB3DBase->bodyTable, body_key(body->number), reinterpret_cast<intptr_t>(body)) < 0)
        P_Leave(kExitOutOfMemory);
}

void B3D_FreeBody(B3DBody* body)
{
    if (!body)
        return;
    for (int16_t g = 0; g < body->groupCount; ++g) {
        B3DDetailGroup* group = body->groups[g];
        if (group->useCount >= 2)
            --group->useCount;
        else
            free_group(group);
    }
    free_table(body->groups, body->groupCount);
    free_table(body->laserMounts, body->laserMountCount);
    free_table(body->engineGlows, body->engineGlowCount);
    free_table(body->glows, body->glowCount);
    free_table(body->points, body->pointCount);
    for (int32_t m = 0; m < body->materialCount; ++m)
        if (body->materials[m].words[kMaterialIndexWord] >= 0)
            R3D_ReleaseMaterial(body->materials[m].words[kMaterialIndexWord]);
    free_table(body->materials, body->materialCount);
    SYS_FreeText(&body->name);
    if (body->collisionModel)
        B3D_FreeCollisionModel(body->collisionModel);
    if (gB3DBase && B3D_FindLoadedBody(body->number) == body)
        SYS_IdTableRemove(gB3DBase->bodyTable, body_key(body->number));
    SYS_Remove(&body->node);
    SYS_FreeMem(body, sizeof(B3DBody));
}
