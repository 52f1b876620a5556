/*
 * Builds triangle models for bodies through the collision kit and tests pairs of instances with
 * them. A model hangs on its body, so instances showing that body share it, while a flag on an
 * instance admits it to the child tests. A collision goes from a coarse distance check to the
 * kit's model test, then recurses into the children of either side and folds a child's push into
 * its parent on the way back. The kit's results land in one shared record, so they must be read
 * before the next collide call.
 */
#include "engine3d/collision.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine3d/bodies.h"
#include "engine3d/instances.h"

namespace {

CollisionKitResults gResults = {};

// Model coordinates are body coordinates as floats: v / 65536.
float model_coordinate(Fixed v)
{
    return static_cast<float>(v) / 65536.0f;
}

// The body the instance shows, loaded when it is not yet; none for an instance without a body.
B3DBody* body_of(const B3DInstance* instance)
{
    if (!instance || instance->bodyNumber == kNoBody)
        return nullptr;
    return B3D_LoadBody(instance->bodyNumber);
}

void add_triangle(
    B3DCollisionModel* model, const float p1[3], const float p2[3], const float p3[3], int32_t* id)
{
    // The id moves on just when the kit takes the triangle, so accepted triangles are numbered 0,
    // 1, 2 and so on without gaps.
    if (gCollisionKit->addTriangle(model->kit, p1, p2, p3, *id))
        ++*id;
}

// Every polygon of 3 or more corners as the fan (c0, c(n-2), c(n-1)), (c0, c(n-3), c(n-2)), ...,
// (c0, c1, c2); a polygon naming a vertex outside the group adds nothing.
void add_group(B3DCollisionModel* model, const B3DDetailGroup* group)
{
    int32_t id = 0;
    for (int32_t p = 0; p < group->partCount; ++p) {
        const B3DPart* part = group->parts[p];
        for (int32_t q = 0; q < part->polygonCount; ++q) {
            const B3DPolygon& polygon = part->polygons[q];
            const int32_t n = polygon.cornerCount;
            if (n < 3)
                continue;
            // The whole polygon is checked before its first triangle goes out, since corner()
            // indexes the vertices without a check of its own.
            const bool inside = std::all_of(polygon.cornerIndices, polygon.cornerIndices + n,
                [group](int16_t index) { return index >= 0 && index < group->vertexCount; });
            if (!inside)
                continue;
            auto corner = [&](int32_t c, float out[3]) {
                const Fixed* v = group->vertices[polygon.cornerIndices[c]];
                for (int i = 0; i < 3; ++i)
                    out[i] = model_coordinate(v[i]);
            };
            float first[3], a[3], b[3];
            corner(0, first);
            // For a quad, n = 4, c runs 2 and then 1: triangles (0, 2, 3) and (0, 1, 2).
            for (int32_t c = n - 2; c >= 1; --c) {
                corner(c, a);
                corner(c + 1, b);
                add_triangle(model, first, a, b, &id);
            }
        }
    }
}

// trunc(65536 * sum), towards zero, held to the 32-bit range.
Fixed push_of(float sum)
{
    const double value = std::trunc(static_cast<double>(sum) * 65536.0);
    // The comparison is negated so that a NaN ends here instead of reaching the cast, where it
    // would be undefined. A sum of 1.5 gives 98304; 40000 gives 2621440000, which the next test
    // holds to INT32_MAX.
    if (!(value >= -2147483648.0))
        return INT32_MIN;
    if (value > 2147483647.0)
        return INT32_MAX;
    return static_cast<Fixed>(value);
}

void add_push(B3DInstance* instance, const float sum[3])
{
    for (int i = 0; i < 3; ++i)
        instance->collisionPush[i] = SYS_Wrap32(int64_t {instance->collisionPush[i]} + push_of(sum[i]));
}

// Folds a child's push into its parent's: the push turned by the child's rotation, plus the child's
// place (in parent sizes unless it is positioned in them already).
void fold_child_push(B3DInstance* parent, const B3DInstance* child, const Fixed childPush[3])
{
    Fixed turned[3];
    SYS_FixVecMulMat(childPush, child->rotation, turned);
    for (int i = 0; i < 3; ++i) {
        const Fixed place = (child->flags & B3DF_BODY_CHILD) ? child->position[i]
                                                             : SYS_FixMul(child->position[i], parent->size);
        parent->collisionPush[i] = SYS_Wrap32(int64_t {parent->collisionPush[i]} + turned[i] + place);
    }
}

// The instance as the kit places a model: rotation = the world rotation transposed / 65536, translation
// = the raw world position, scale = the raw size.
void placement(const B3DInstance* instance, double rotation[9], double translation[3], double* scale)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            rotation[3 * r + c] = instance->worldRotation[3 * c + r] / 65536.0;
    // Position and size stay raw while the vertices were divided by 65536, so a vertex at 1.0 in
    // an instance of size 65536 lies 65536 raw units from its position.
    for (int i = 0; i < 3; ++i)
        translation[i] = instance->worldPosition[i];
    *scale = instance->size;
}

int64_t chebyshev_distance(const B3DInstance* a, const B3DInstance* b)
{
    int64_t d = 0;
    // The subtraction is done in 64 bits, because two 32-bit positions can lie further apart than
    // 32 bits hold.
    for (int i = 0; i < 3; ++i)
        d = std::max(d, std::abs(static_cast<int64_t>(a->worldPosition[i]) - b->worldPosition[i]));
    return d;
}

} // namespace

B3DCollisionModel* B3D_NewCollisionModel()
{
    CollisionKitModel* kit = gCollisionKit->newModel();
    if (!kit)
        return nullptr;
    auto* model = static_cast<B3DCollisionModel*>(SYS_AllocMem(sizeof(B3DCollisionModel), MEMF_CLEAR));
    if (!model) {
        gCollisionKit->freeModel(kit);
        return nullptr;
    }
    model->kit = kit;
    return model;
}

void B3D_FreeCollisionModel(B3DCollisionModel* model)
{
    if (!model)
        return;
    gCollisionKit->freeModel(model->kit);
    SYS_FreeMem(model, sizeof(B3DCollisionModel));
}

void B3D_BuildCollisionModel(B3DInstance* instance, int32_t detail)
{
    B3DBody* body = body_of(instance);
    if (!body)
        return;
    // The first build decides the model: a later call for another instance of this body, even with
    // another detail, keeps it. The group count test also keeps the clamp's upper bound from
    // falling below 0.
    if (!body->collisionModel && body->groupCount > 0)
        if (B3DCollisionModel* model = B3D_NewCollisionModel()) {
            // With 2 groups, detail 5 picks group 1 and detail -3 picks group 0.
            const int32_t group = std::clamp(detail, 0, body->groupCount - 1);
            add_group(model, body->groups[group]);
            gCollisionKit->endModel(model->kit);
            body->collisionModel = model;
        }
    // Set even when no model could be made; B3D_TestInstanceModels then answers 0 for the body.
    instance->flags |= B3DF_COLLISION_MODEL;
}

void B3D_BuildOctahedronModel(B3DInstance* instance, Fixed extentX, Fixed extentY, Fixed extentZ)
{
    B3DBody* body = body_of(instance);
    if (!body)
        return;
    if (!body->collisionModel)
        if (B3DCollisionModel* model = B3D_NewCollisionModel()) {
            const float e[3]
                = {model_coordinate(extentX), model_coordinate(extentY), model_coordinate(extentZ)};
            // The signs of the x, y and z corners of the faces with ids 0 to 7.
            constexpr int kSigns[8][3] = {{1, 1, 1}, {1, 1, -1}, {-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1},
                {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}};
            int32_t id = 0;
            // Face 1, signs (1, 1, -1), joins (ex, 0, 0), (0, ey, 0) and (0, 0, -ez).
            for (const auto& s : kSigns) {
                const float x[3] = {s[0] * e[0], 0.0f, 0.0f};
                const float y[3] = {0.0f, s[1] * e[1], 0.0f};
                const float z[3] = {0.0f, 0.0f, s[2] * e[2]};
                add_triangle(model, x, y, z, &id);
            }
            gCollisionKit->endModel(model->kit);
            body->collisionModel = model;
        }
    instance->flags |= B3DF_COLLISION_MODEL;
}

int32_t B3D_KitCollide(const double r1[9], const double t1[3], double s1, const B3DCollisionModel* model1,
    const double r2[9], const double t2[3], double s2, const B3DCollisionModel* model2, int32_t flag)
{
    // Cleared ahead of the null test, so that a call that is not processed leaves zero contacts
    // rather than the previous call's.
    gResults = {};
    if (!model1 || !model2)
        return kCollideNotProcessed;
    return gCollisionKit->collide(r1, t1, s1, model1->kit, r2, t2, s2, model2->kit, flag, &gResults);
}

const CollisionKitResults& B3D_KitResults()
{
    return gResults;
}

uint64_t B3D_CollisionMemoryBytes()
{
    return gCollisionKit->memoryBytes();
}

int32_t B3D_TestInstanceModels(
    const B3DInstance* a, const B3DInstance* b, const B3DBody* bodyA, const B3DBody* bodyB)
{
    if (!bodyA->collisionModel || !bodyB->collisionModel)
        return 0;
    double r1[9], t1[3], s1, r2[9], t2[3], s2;
    placement(a, r1, t1, &s1);
    placement(b, r2, t2, &s2);
    B3D_KitCollide(
        r1, t1, s1, bodyA->collisionModel, r2, t2, s2, bodyB->collisionModel, kCollideFirstContact);
    return gResults.contacts != 0 ? 1 : 0;
}

int32_t B3D_CollideInstances(B3DInstance* a, B3DInstance* b, int32_t* countA, int32_t* countB)
{
    if (!a || !b)
        return -1;
    const int64_t d = chebyshev_distance(a, b);
    const int64_t sizes = static_cast<int64_t>(a->size) + b->size;
    // With both sizes 65536, the sum is 131072: from a distance of 262144 on, the pair is given up
    // along with its children; from 131072 up to that, just the children are tested; below, the
    // models come first. Standing before body_of, this check spares distant pairs a load.
    if (d >= 2 * sizes)
        return 0;
    const B3DBody* bodyA = body_of(a);
    const B3DBody* bodyB = body_of(b);
    if (!bodyA || !bodyB)
        return -1;
    int32_t answer = -1;
    if (d < sizes && B3D_TestInstanceModels(a, b, bodyA, bodyB)) {
        *countA += gResults.contacts;
        *countB += gResults.contacts;
        add_push(a, gResults.sum1);
        add_push(b, gResults.sum2);
        return 1;
    }
    // Each child starts from a cleared push, so that what it folds into its parent is this test's alone.
    for (ListNode* node = SYS_FirstNode(&b->children); node; node = SYS_NextNode(node)) {
        B3DInstance* child = B3D_InstOf(node);
        if (!(child->flags & B3DF_COLLISION_MODEL))
            continue;
        // Collects the child's contacts apart, to be added to b's count on a contact; countA can
        // go straight through, as counts change just then.
        int32_t local = 0;
        std::fill(child->collisionPush, child->collisionPush + 3, 0);
        answer = B3D_CollideInstances(a, child, countA, &local);
        if (answer > 0) {
            // When the contact was found deeper down, the child's push already holds what its own
            // descendants folded into it.
            fold_child_push(b, child, child->collisionPush);
            *countB += local;
            return answer;
        }
    }
    for (ListNode* node = SYS_FirstNode(&a->children); node; node = SYS_NextNode(node)) {
        B3DInstance* child = B3D_InstOf(node);
        if (!(child->flags & B3DF_COLLISION_MODEL))
            continue;
        int32_t local = 0;
        std::fill(child->collisionPush, child->collisionPush + 3, 0);
        // The child stands in a's place, so the argument order holds and sum1 still goes to the a
        // side.
        answer = B3D_CollideInstances(child, b, &local, countB);
        if (answer > 0) {
            fold_child_push(a, child, child->collisionPush);
            *countA += local;
            return answer;
        }
    }
    return answer;
}
