// Body files: the input is the text of body 1, read as the game reads "V/00001.bod". A body that loads
// must be whole (every count inside its limit, every corner and centre inside its group's vertices, every
// vertex inside the unit cube), its collision model must build and find at most one contact with itself,
// its packed form must load to the same body, and every load, failed or not, must give back all it took. A
// file that would end the program is a failure of the load here.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine3d/services.h"
#include "fuzz/fuzz_common.h"
#include "platform/collision/collision_kit.h"
#include "system/services.h"
#include "tools/bodies/body_writer.h"

namespace {
const std::string& text_name()
{
    static const std::string name = bodies::file_name(1, false);
    return name;
}
const std::string& packed_name()
{
    static const std::string name = bodies::file_name(1, true);
    return name;
}

void set_up_once()
{
    static bool done = false;
    if (done)
        return;
    fuzz_open_3d_base();
    // The body table makes its buckets on its first entry and keeps them; make them now, so that every
    // input starts from the same memory.
    SYS_IdTableAdd(gB3DBase->bodyTable, 0, 1);
    SYS_IdTableRemove(gB3DBase->bodyTable, 0);
    B3D_InstFree(B3D_InstAlloc());
    gCollisionKit = &kFclCollisionKit;
    done = true;
}

bool inside_cube(const Fixed v[3], Fixed half)
{
    for (int c = 0; c < 3; ++c)
        if (v[c] < -half || v[c] > half)
            return false;
    return true;
}

bool inside_unit_cube(const Fixed v[3])
{
    return inside_cube(v, kFixedOne);
}

// A unit normal's components may pass 1.0 by the rounding of its length.
constexpr Fixed kNormalBound = kFixedOne + 256;

void check_part(const B3DPart& part, const B3DDetailGroup& group)
{
    fuzz_check(part.polygonCount >= 1 && part.polygonCount <= kBodyMaxPolygons && part.polygons);
    fuzz_check(part.useCount == 1 && !part.mesh && !part.secondMesh);
    for (int32_t k = 0; k < part.polygonCount; ++k) {
        const B3DPolygon& polygon = part.polygons[k];
        fuzz_check(polygon.cornerCount >= 0 && polygon.cornerCount <= kBodyMaxCorners);
        fuzz_check((polygon.cornerCount > 0) == (polygon.cornerIndices != nullptr));
        fuzz_check((polygon.cornerCount > 0) == (polygon.corners != nullptr));
        fuzz_check((polygon.flags & 1u) == 0);
        for (int32_t c = 0; c < polygon.cornerCount; ++c)
            fuzz_check(polygon.cornerIndices[c] >= 0 && polygon.cornerIndices[c] < group.vertexCount);
        fuzz_check(inside_cube(polygon.normal, kNormalBound));
    }
    fuzz_check(inside_unit_cube(part.centre) && inside_unit_cube(part.boxCentre));
}

void check_whole(const B3DBody* body)
{
    fuzz_check(
        body->number == 1 && body->groupCount >= 1 && body->groupCount <= kBodyMaxGroups && body->groups);
    fuzz_check(body->materialCount >= 0 && body->materialCount <= kBodyMaxMaterials);
    fuzz_check((body->materialCount > 0) == (body->materials != nullptr));
    fuzz_check(body->laserMountCount <= kBodyMaxLaserMounts && body->engineGlowCount <= kBodyMaxEngineGlows);
    fuzz_check(body->glowCount <= kBodyMaxGlows && body->pointCount <= kBodyMaxPoints);
    fuzz_check(!body->collisionModel && body->lastVariant == 0);
    for (int32_t g = 0; g < body->groupCount; ++g) {
        const B3DDetailGroup& group = *body->groups[g];
        fuzz_check(group.vertexCount >= 1 && group.vertexCount <= kBodyMaxVertices && group.vertices);
        fuzz_check(group.partCount >= 0 && group.partCount <= kBodyMaxParts);
        fuzz_check((group.partCount > 0) == (group.parts != nullptr) && group.useCount == 1);
        fuzz_check(group.size == body->groups[0]->size && inside_unit_cube(group.extents));
        for (int32_t v = 0; v < group.vertexCount; ++v)
            fuzz_check(inside_unit_cube(group.vertices[v]));
        for (int32_t p = 0; p < group.partCount; ++p)
            check_part(*group.parts[p], group);
    }
}

// Builds the collision model of the body's coarsest group (a detail level past the last) and tests an
// instance of it against itself; the model's memory goes when the body does.
void check_collision_model(B3DBody* body, uint64_t kitBytes)
{
    B3DInstance* inst = B3D_InstAlloc();
    fuzz_check(inst != nullptr);
    inst->bodyNumber = body->number;
    inst->size = kFixedOne;
    for (int k = 0; k < 9; k += 4)
        inst->worldRotation[k] = kFixedOne;
    B3D_BuildCollisionModel(inst, body->groupCount);
    fuzz_check(body->collisionModel && (inst->flags & B3DF_COLLISION_MODEL));
    fuzz_check(B3D_CollisionMemoryBytes() > kitBytes);
    int32_t countA = 0, countB = 0;
    const int32_t answer = B3D_CollideInstances(inst, inst, &countA, &countB);
    fuzz_check(answer == 1 || answer == -1);
    fuzz_check(countA == countB && countA == (answer == 1 ? 1 : 0) && B3D_KitResults().contacts == countA);
    B3D_InstFree(inst);
}

// Loads body 1 afresh with the run flags; the listing of what loaded, or empty.
std::string load(uint32_t runFlags)
{
    gSystemBase->runFlags = runFlags;
    B3DBody* body = B3D_TryLoadBody(1);
    if (!body) {
        if (!B3D_BodyLoadFailure()[0] || B3D_FindLoadedBody(1))
            __builtin_trap();
        return "";
    }
    check_whole(body);
    std::string listing = bodies::describe(*body);
    const uint64_t kitBytes = B3D_CollisionMemoryBytes();
    check_collision_model(body, kitBytes);
    B3D_FreeBody(body);
    fuzz_check(B3D_CollisionMemoryBytes() == kitBytes);
    return listing;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    set_up_once();
    const uint64_t before = fuzz_held_bytes();
    set_fuzz_file(packed_name().c_str(), "", 0);
    set_fuzz_file(text_name().c_str(), data, size);
    fuzz_check_packed_twin(data, size, text_name(), packed_name(), load(0), load);
    fuzz_check_given_back(before);
    return 0;
}
