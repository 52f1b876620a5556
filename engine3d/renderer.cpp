/*
 * Draws a frame in two sweeps over the scene list. The first gives instances their world and view
 * positions, parents before children, and refreshes device lights; the second opens the Direct3D
 * scene and runs the scene passes, the flare scene last. In a pass, culling settles visibility,
 * clipping and detail level, queueing makes render nodes of what is left, and the flush draws them
 * in list order. Results travel in fields of the instances and parts and in two node lists of
 * gB3DBase, so each step relies on the one before. The two frame entries pose the slot cameras
 * first.
 */
#include "engine3d/renderer.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <vector>

#include "engine3d/b3d_base.h"
#include "engine3d/b3d_library.h"
#include "engine3d/bodies.h"
#include "engine3d/collision.h"
#include "engine3d/hooks.h"
#include "engine3d/instances.h"
#include "engine3d/jobs.h"
#include "engine3d/lens_flares.h"
#include "engine3d/meshes.h"
#include "engine3d/quality_control.h"
#include "engine3d/r3d_device.h"
#include "engine3d/scene.h"
#include "engine3d/scene_slots.h"
#include "engine3d/texture_cache.h"
#include "engine3d/texture_effects.h"
#include "engine3d/timed_effects.h"
#include "graphics2d/services.h"
#include "system/services.h"

int32_t gPartsDrawn = 0;
int32_t gFeatureLevel = 50;
int32_t gListenerOk = 1;

namespace {

// The square root of 3 in 16.16 (113514 / 65536 = 1.73209), used to widen an instance's size into
// its culling box.
constexpr Fixed kSqrt3 = 0x1BB6A;
constexpr uint32_t kPartNeedsClipping = 0x20000;
// Asks the flush to rebuild the part's mesh before its next draw; the flag stays set while the
// body cannot be loaded, so the rebuild is tried again.
constexpr uint32_t kPartRebuild = 0x40;
// Latched by draw_part once the texture animation reports its end; from then on it returns before
// drawing either mesh.
constexpr uint32_t kPartNotDrawn = 0x10000;

int32_t gZSwitch = -1; // the z-buffer switch last set, -1 before the first

Fixed dot_row(const Fixed a[3], const Fixed row[3])
{
    return SYS_FixMul(a[0], row[0]) + SYS_FixMul(a[1], row[1]) + SYS_FixMul(a[2], row[2]);
}

// The length of a 16.16 vector: scaled down by 4 while a component reaches 0x6000, so that the squares
// stay within 32 bits, and the integer square root scaled back.
int64_t vector_length(const Fixed v[3])
{
    int64_t c[3] = {v[0], v[1], v[2]};
    int64_t factor = 1;
    // With components below 0x6000 the sum of squares is at most 3 * 0x5FFF squared, under 2^31.
    // For example {0x10000, 0, 0} becomes {0x4000, 0, 0} with factor 4, the root is 0x4000 and the
    // result 0x10000 again. The divisions drop low bits, so long vectors come out slightly
    // rounded.
    while (std::llabs(c[0]) >= 0x6000 || std::llabs(c[1]) >= 0x6000 || std::llabs(c[2]) >= 0x6000) {
        for (int64_t& x : c)
            x /= 4;
        factor *= 4;
    }
    return static_cast<int64_t>(SYS_ISqrt(static_cast<uint32_t>(c[0] * c[0] + c[1] * c[1] + c[2] * c[2])))
        * factor;
}

int32_t screen_width()
{
    if (gDisplay && gDisplay->width > 0)
        return gDisplay->width;
    return gB3DBase && gB3DBase->screenBitmap ? gB3DBase->screenBitmap->width : 640;
}

int32_t screen_height()
{
    if (gDisplay && gDisplay->height > 0)
        return gDisplay->height;
    return gB3DBase && gB3DBase->screenBitmap ? gB3DBase->screenBitmap->height : 480;
}

// A scene drawn this frame: enabled, not custom, with a camera (a scene without one is skipped).
bool drawn_scene(const B3DScene* scene)
{
    return (scene->flags & B3DSF_ENABLED) && !(scene->flags & B3DSF_CUSTOM) && scene->camera;
}

// Takes a snapshot of the list, so that a loop over it does not depend on the links while its body
// sorts or relinks nodes. The instances themselves must outlive the loop.
std::vector<B3DInstance*> members_of(ListHead* list)
{
    std::vector<B3DInstance*> out;
    for (ListNode* n = SYS_FirstNode(list); n; n = SYS_NextNode(n))
        out.push_back(B3D_InstOf(n));
    return out;
}

// The sorts keep equal keys in order, as the adjacent-swap sort of the list does.
template<typename T, typename Before> void sort_list(ListHead* list, Before before)
{
    // The casts between T and ListNode need the node to be the first thing in T. The nodes are
    // sorted as pointers, then unlinked and appended again in the new order, so nothing is
    // allocated or freed but the vector.
    std::vector<T*> nodes;
    for (ListNode* n = SYS_FirstNode(list); n; n = SYS_NextNode(n))
        nodes.push_back(reinterpret_cast<T*>(n));
    std::stable_sort(nodes.begin(), nodes.end(), before);
    for (T* n : nodes)
        SYS_Remove(reinterpret_cast<ListNode*>(n));
    for (T* n : nodes)
        SYS_AddTail(list, reinterpret_cast<ListNode*>(n));
}

// True when b belongs before a: visible instances come first, the largest view depth leading, and
// invisible ones gather at the tail. Depths 200, hidden, 500 end up as 500, 200, hidden.
bool nearer_last(const B3DInstance* b, const B3DInstance* a)
{
    bool bVisible = b->flags & B3DF_VISIBLE, aVisible = a->flags & B3DF_VISIBLE;
    return bVisible && (!aVisible || a->viewPosition[2] < b->viewPosition[2]);
}

void sort_children(B3DInstance* instance)
{
    // The keep-order flag is tested on each child before descending, not on the instance passed
    // in, so the caller must test it for the top level, as B3D_RenderScene does.
    sort_list<B3DInstance>(&instance->children, nearer_last);
    for (B3DInstance* child : members_of(&instance->children))
        if (!(child->flags & B3DF_KEEP_CHILD_ORDER))
            sort_children(child);
}

// The nine points of a box (eight corners and the centre) through the scene viewport's TransformVertices.
int32_t test_box(const B3DScene* scene, const float centre[3], const float half[3], uint32_t* clipUnion,
    uint32_t* offscreen)
{
    D3DViewport* viewport = R3D_SceneViewport(scene);
    if (!viewport)
        return 0;
    D3DVector points[9];
    // The low three bits of k pick the sign on x, y and z: k = 5 (binary 101) is the corner +x,
    // -y, +z.
    for (int k = 0; k < 8; ++k)
        points[k] = {centre[0] + ((k & 1) ? half[0] : -half[0]), centre[1] + ((k & 2) ? half[1] : -half[1]),
            centre[2] + ((k & 4) ? half[2] : -half[2])};
    points[8] = {centre[0], centre[1], centre[2]};
    D3DTransformData transform = {points, nullptr, nullptr, 0, 0};
    // The points go through the world matrix current on the device, so the caller must have set
    // the one its box is measured in. On failure clipUnion is left as it was; callers preset it to
    // 0 and look at offscreen only after a result of 1, so a failed test counts as on screen and
    // unclipped.
    if (gD3D->transformVertices(viewport, 9, &transform, D3DTRANSFORM_CLIPPED, offscreen) != DD_OK)
        return 0;
    *clipUnion = transform.clipUnion;
    return 1;
}

void select_viewport(bool z, D3DViewport* viewport)
{
    gD3D->setCurrentViewport(gD3DDevice, viewport);
    // The two z states are sent only when the switch differs from the last one sent from here. The
    // viewport above is set on each call, since it is not cached.
    if (!gSystemBase || !(gSystemBase->d3dFlags & D3DF_ZBUFFER) || gZSwitch == (z ? 1 : 0))
        return;
    gZSwitch = z ? 1 : 0;
    gD3D->setRenderState(gD3DDevice, D3DRENDERSTATE_ZENABLE, z ? 1 : 0);
    gD3D->setRenderState(gD3DDevice, D3DRENDERSTATE_ZWRITEENABLE, z ? 1 : 0);
}

bool sound_3d()
{
    return gSystemBase && (gSystemBase->audioFlags & AUDF_3D);
}

// The listener follows the camera of a sound scene while no listener call has failed.
bool listening(const B3DScene* scene)
{
    return sound_3d() && (scene->flags & B3DSF_SOUND) && scene->camera && gListenerOk;
}

// Positional sounds, nearest and largest sources last in the list and served first, so that they get the
// channels; one counter for the whole pass.
void update_sounds(B3DScene* scene)
{
    // The keys are stored before the sort because the comparison reads only the stored field.
    // Instances out of range get INT32_MAX and land at the head of the list, so the reverse walk
    // below serves them last.
    for (B3DInstance* instance : members_of(&scene->instances))
        instance->soundDistanceKey = B3D_SoundDistanceKey(instance);
    sort_list<B3DInstance>(&scene->instances,
        [](const B3DInstance* b, const B3DInstance* a) { return a->soundDistanceKey < b->soundDistanceKey; });
    std::vector<B3DInstance*> order = members_of(&scene->instances);
    int16_t counter = 0;
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        B3D_UpdateInstanceSound(*it, scene->camera, &counter);
}

// The program binds the working slots' handles; the cache puts the texture slot list's pictures under
// them and puts the list back afterwards.
void draw_mesh(R3DMesh* mesh, bool clip)
{
    R3D_ShowMeshTextures(mesh->textureSlots, mesh->workingSlots);
    // The buffer is used without a check, so callers must have tested it. A program that fails to
    // run is not counted, but the textures are still restored below.
    if (R3D_RunRenderProgram(mesh->buffer->program, mesh->buffer->buffer, clip))
        ++gPartsDrawn;
    R3D_RestoreMeshTextures(mesh->textureSlots, mesh->workingSlots);
}

// The mesh with its animated frame, unless a play-once animation has ended; above detail 45 also the
// sphere-mapped second mesh.
void draw_part(B3DPart* part, bool clip)
{
    R3DMesh* mesh = part->mesh;
    // The working slots are refilled on each draw before the animation step, so nothing an earlier
    // draw left in them carries over.
    mesh->workingSlots = mesh->textureSlots;
    if (mesh->animation && R3D_AnimateTexture(part))
        part->flags |= kPartNotDrawn;
    if (part->flags & kPartNotDrawn)
        return;
    draw_mesh(mesh, clip);
    R3DMesh* second = part->secondMesh;
    if (second && second->buffer && gSystemBase && gSystemBase->detailLevel > 45) {
        R3D_SphereMapMesh(second);
        second->workingSlots = second->textureSlots;
        draw_mesh(second, clip);
    }
}

} // namespace

// Expects worldPosition and worldRotation of the instance to be set already: B3D_RenderScenes does
// it for top-level instances, and the loop below does it for each child just before recursing.
void B3D_UpdateWorldTransforms(B3DInstance* instance, const B3DInstance* camera)
{
    Fixed d[3], v[3];
    for (int k = 0; k < 3; ++k) {
        // The unsigned subtraction wraps where a signed one would overflow: 0x70000000 minus a
        // camera at -0x70000000 gives -0x20000000.
        d[k] = static_cast<Fixed>(
            static_cast<uint32_t>(instance->worldPosition[k]) - static_cast<uint32_t>(camera->position[k]));
        v[k] = instance->velocity[k] - camera->velocity[k];
    }
    for (int r = 0; r < 3; ++r) {
        // The rows of the camera rotation are its axes in the world, so each dot product is the
        // distance along one of them. R3D_SetSceneCamera builds the device's view matrix from the
        // same rows.
        instance->viewPosition[r] = dot_row(d, &camera->rotation[r * 3]);
        instance->viewVelocity[r] = dot_row(v, &camera->rotation[r * 3]);
    }
    // Visibility starts afresh in each transform pass; B3D_CullAndChooseLod afterwards takes it
    // away from what should not be drawn.
    instance->flags |= B3DF_VISIBLE;
    if (instance->deviceLight && !(instance->flags & B3DF_LIGHT_FROZEN))
        R3D_UpdateLight(instance);
    for (B3DInstance* child : members_of(&instance->children)) {
        Fixed r[3];
        SYS_FixVecMulMat(child->position, instance->worldRotation, r);
        // A body child's offset is measured in units of the parent's size: 0.5 under a parent of
        // size 4.0 moves it by 2.0. Other children use the rotated offset as it is.
        for (int k = 0; k < 3; ++k)
            child->worldPosition[k] = instance->worldPosition[k]
                + ((child->flags & B3DF_BODY_CHILD) ? SYS_FixMul(r[k], instance->size) : r[k]);
        // A camera-aligned child turns with the camera and ignores its parent's rotation, though
        // its position above still follows the parent.
        B3D_MatMul(child->rotation,
            (child->flags & B3DF_CAMERA_ALIGNED) ? camera->rotation : instance->worldRotation,
            child->worldRotation);
        B3D_UpdateWorldTransforms(child, camera);
    }
}

int32_t B3D_RadialAngle(Fixed vx, Fixed vy)
{
    if (vx == 0 && vy == 0)
        return 0;
    auto atan = [](int64_t small, int64_t large) {
        // The smaller magnitude is divided by the larger, giving a table index from 0 to 0x10000.
        // The divisor cannot be zero, as the zero vector has returned already, and the 64-bit
        // operands leave room for the product and for negating the lowest Fixed.
        return static_cast<int32_t>(ArcTangentTable[std::min<int64_t>(small * 65536 / large, 0x10000)]);
    };
    const int64_t x = vx, y = vy;
    if (x >= 0 && y >= 0)
        return y >= x ? 0x4000 - atan(x, y) : atan(y, x);
    if (x < 0 && y >= 0)
        return y >= -x ? 0x4000 + atan(-x, y) : 0x8000 - atan(y, -x);
    // For (3, -1) the index is 1 * 65536 / 3 = 21845 and the angle is 0x10000 minus that entry.
    // The mask turns a full 0x10000 into 0 when the entry is 0.
    if (y < 0 && x >= 0)
        return -y >= x ? 0xC000 + atan(x, -y) : (0x10000 - atan(-y, x)) & 0xFFFF;
    // Both components are negative here, so their quotient is positive and needs no sign change.
    return y <= x ? 0xC000 - atan(x, y) : 0x8000 + atan(y, x);
}

void B3D_UpdateRadialRoll(B3DInstance* instance)
{
    for (B3DInstance* child : members_of(&instance->children))
        B3D_UpdateRadialRoll(child);
    // This runs before the frame's transforms, so the view position is the one left by an earlier
    // frame, and the rotation written here is what the coming transform pass turns into
    // worldRotation.
    if ((instance->flags & B3DF_RADIAL_ROLL) && instance->parent && instance->parent->scene)
        SYS_FixMatrixFromAngles(
            instance->rotation, 0, 0, B3D_RadialAngle(instance->viewPosition[0], instance->viewPosition[1]));
}

int32_t R3D_UpdateLight(B3DInstance* light)
{
    R3DLightRecord* record = light->deviceLight;
    if (!record || !(light->flags & B3DF_LIGHT))
        return 0;
    D3DLightDesc& d = record->desc;
    // World positions are brought to device units by the same scale as the camera and the meshes;
    // a light without a scene falls back to 0.001.
    const float scale = light->scene ? light->scene->deviceScale : 0.001f;
    if (d.type != D3DLIGHT_DIRECTIONAL)
        d.position = {light->worldPosition[0] * scale, light->worldPosition[1] * scale,
            light->worldPosition[2] * scale};
    // A colour component of 256 is full strength, so 128 becomes 0.5.
    d.color.r = light->lightColor[0] / 256.0f;
    d.color.g = light->lightColor[1] / 256.0f;
    d.color.b = light->lightColor[2] / 256.0f;
    // A spot light shines along the third row of its world rotation, a directional one from its
    // world position towards the origin. Neither vector is brought to unit length here.
    if (d.type == D3DLIGHT_SPOT)
        d.direction = {static_cast<float>(light->worldRotation[6]),
            static_cast<float>(light->worldRotation[7]), static_cast<float>(light->worldRotation[8])};
    else if (d.type == D3DLIGHT_DIRECTIONAL)
        d.direction = {-static_cast<float>(light->worldPosition[0]),
            -static_cast<float>(light->worldPosition[1]), -static_cast<float>(light->worldPosition[2])};
    return gD3D->setLight(record->light, &d) == DD_OK ? 1 : 0;
}

int32_t R3D_BeginScene()
{
    return gD3DDevice && gD3D->beginScene(gD3DDevice) == DD_OK ? 1 : 0;
}

int32_t R3D_SetSceneCamera(B3DScene* scene)
{
    // The projection is rebuilt only when the focus changes. Focus is a fraction of a full turn in
    // 16.16, so 0x4000 gives an angle of pi / 2. The screen size is not part of the test, so a new
    // size takes effect only with the next rebuild.
    if (scene->focus != gFocusCached) {
        R3D_ProjectionMatrix(gCurrentProjection, 0.1f, 1.0e11f,
            static_cast<float>(scene->focus / 65536.0 * 2.0 * std::numbers::pi),
            static_cast<float>(screen_width()) / static_cast<float>(screen_height()));
        R3D_SetTransform(D3DTRANSFORMSTATE_PROJECTION, gCurrentProjection);
        gFocusCached = scene->focus;
    }
    // The world matrix goes back to identity because the last draws left an instance's matrix
    // there, and the culling boxes of this scene are given in world coordinates.
    R3D_SetTransform(D3DTRANSFORMSTATE_WORLD, kIdentityMatrix);
    float view[16];
    std::memcpy(view, kIdentityMatrix, sizeof view);
    if (const B3DInstance* camera = scene->camera) {
        const Fixed* r = camera->rotation;
        // The indices are swapped because Direct3D multiplies row vectors: the camera's rows have
        // to become columns of the view matrix.
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                view[row * 4 + col] = r[col * 3 + row] / 65536.0f;
        // The last row holds minus the camera position measured along each camera axis, so the
        // camera itself lands at the origin. The sum is kept in double because the terms can be
        // large and nearly cancel.
        for (int i = 0; i < 3; ++i) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k)
                sum += camera->position[k] * static_cast<double>(scene->deviceScale) * r[i * 3 + k] / 65536.0;
            view[12 + i] = static_cast<float>(-sum);
        }
    }
    R3D_SetTransform(D3DTRANSFORMSTATE_VIEW, view);
    gD3D->setCurrentViewport(gD3DDevice, scene->viewport);
    // The defaults wait until a viewport is current. If they fail the flag stays set, and the next
    // scene pass tries again.
    if (gDefaultsPending) {
        if (!R3D_SetDefaultRenderStates(scene->viewport))
            return 0;
        gDefaultsPending = 0;
    }
    return 1;
}

void R3D_BeginScenePass(B3DScene* scene)
{
    R3D_SetSceneCamera(scene);
    if (listening(scene) && !B3D_PlaceListener())
        gListenerOk = 0;
}

void R3D_EndScenePass(B3DScene* scene)
{
    if (listening(scene) && !B3D_CommitListener())
        gListenerOk = 0;
}

int32_t B3D_SoundDistanceKey(const B3DInstance* instance)
{
    const int64_t d = vector_length(instance->viewPosition);
    // With d below 32 sizes the quotient stays below 32 * d, under 0x2000000, so the cast cannot
    // overflow. At distance 4.0 a size of 1.0 gives 0x100000 and a size of 2.0 gives 0x80000, so
    // the larger source is served earlier.
    if (d > 0 && d < 0x100000 && instance->size > 0 && d < int64_t {instance->size} * 32)
        return static_cast<int32_t>(d * d / instance->size);
    return INT32_MAX;
}

void B3D_CullAndChooseLod(B3DInstance* instance, B3DScene* scene)
{
    if (instance->flags & B3DF_INVISIBLE)
        instance->flags &= ~B3DF_VISIBLE;
    B3DBody* body = instance->bodyNumber != kNoBody ? B3D_LoadBody(instance->bodyNumber) : nullptr;
    // An instance lying behind the camera by more than its size is dropped before the costlier box
    // test. One without a body skips the rest and stays visible, which lights need to place their
    // flares.
    if ((instance->flags & B3DF_VISIBLE)
        && static_cast<int64_t>(instance->size) + instance->viewPosition[2] < 0) {
        instance->flags &= ~B3DF_VISIBLE;
    } else if ((instance->flags & B3DF_VISIBLE) && body) {
        // The sum of the absolute components stands in for the true distance; it needs no root and
        // is never shorter than it.
        int64_t d = std::llabs(int64_t {instance->viewPosition[0]})
            + std::llabs(int64_t {instance->viewPosition[1]})
            + std::llabs(int64_t {instance->viewPosition[2]});
        // The focus acts as a zoom: 0x4000 leaves the distance alone, 0x2000 halves it so that the
        // instance counts as larger.
        if (d < 0x0FFFFFFF)
            d = d * scene->focus / 0x4000;
        const int64_t half = gB3DBase->halfScreenWidth;
        // An estimate of the size on screen in pixels; below 1 the instance is dropped. With size
        // 0x10000 and a half width of 320, distance 0x1000000 gives 1 and is kept, while 0x2000000
        // gives 0. Very near instances get a large constant instead of the division.
        int64_t s
            = (d < half || (instance->flags & B3DF_NEVER_TOO_SMALL)) ? 0x7000000 : instance->size * half / d;
        // The measure for the detail level uses a fixed 320 in place of the real half width, so
        // the choice of level does not depend on the screen resolution.
        int64_t m = d < 320 ? 0x7000000 : instance->size * int64_t {320} / d;
        if (s < 1) {
            instance->flags &= ~B3DF_VISIBLE;
        } else {
            if (!(instance->flags & B3DF_DETAIL_FIXED)) {
                if (gSystemBase && (gSystemBase->d3dFlags & D3DF_DETAILSCALE))
                    m = (m * gB3DBase->detailScale + 0x8000) >> 16;
                // The search runs from the last group down and takes the first whose threshold
                // exceeds m; group 0 is the fallback. With thresholds 100 and 40 for groups 1 and
                // 2, m = 30 picks 2, m = 60 picks 1 and m = 200 picks 0.
                int32_t level = 0;
                for (int32_t g = body->groupCount - 1; g >= 1; --g)
                    if (body->groups[g]->lodThreshold > m) {
                        level = g;
                        break;
                    }
                instance->detailLevel = level;
            }
            // An instance with fixed detail keeps the level it was given, so that level is brought
            // into the range of the body's groups here.
            instance->detailLevel = std::clamp(instance->detailLevel, 0, body->groupCount - 1);
            if (instance->detailLevel == body->groupCount - 1 && (instance->flags & B3DF_HIDDEN_COARSEST)) {
                instance->flags &= ~B3DF_VISIBLE;
            } else {
                const float scale = scene->deviceScale;
                // A cube of half side size reaches at most size times the square root of 3 along
                // an axis however it is turned, so this box needs no rotation.
                const float half3 = static_cast<float>(SYS_FixMul(instance->size, kSqrt3)) * scale;
                const float centre[3] = {instance->worldPosition[0] * scale,
                    instance->worldPosition[1] * scale, instance->worldPosition[2] * scale};
                const float extent[3] = {half3, half3, half3};
                uint32_t clipUnion = 0, offscreen = 0;
                // The box is in world coordinates and relies on the identity world matrix from
                // R3D_SetSceneCamera. Culling must therefore finish before B3D_QueueInstanceParts
                // puts instance matrices on the device.
                if (test_box(scene, centre, extent, &clipUnion, &offscreen) && offscreen) {
                    instance->flags &= ~B3DF_VISIBLE;
                } else {
                    instance->flags |= B3DF_VISIBLE;
                    if (clipUnion)
                        instance->flags |= B3DF_CLIPPED;
                    else
                        instance->flags &= ~B3DF_CLIPPED;
                }
            }
        }
    }
    // Children are judged on their own even when the parent was dropped; a hidden parent does not
    // hide them.
    for (B3DInstance* child : members_of(&instance->children))
        B3D_CullAndChooseLod(child, scene);
}

int32_t R3D_SetInstanceTransform(B3DDetailGroup* group, B3DInstance* instance, B3DScene* scene)
{
    if (!group || !group->matrix)
        return 0;
    // The matrix record belongs to the detail group, so another instance drawn with the same group
    // overwrites it. That is why the flush calls this again when the instance changes.
    float* m = group->matrix->matrix;
    // Model coordinates are in units of the instance's size, so size and device scale go into the
    // rotation part, while the translation takes the device scale alone.
    const double f = instance->size * static_cast<double>(scene->deviceScale);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            m[row * 4 + col] = static_cast<float>(instance->worldRotation[row * 3 + col] * f / 65536.0);
        m[row * 4 + 3] = 0.0f;
    }
    for (int k = 0; k < 3; ++k)
        m[12 + k] = instance->worldPosition[k] * scene->deviceScale;
    m[15] = 1.0f;
    R3D_SetTransform(D3DTRANSFORMSTATE_WORLD, m);
    select_viewport(scene->flags & B3DSF_ZBUFFER, scene->viewport);
    return 1;
}

void B3D_QueueInstanceParts(B3DInstance* instance, B3DScene* scene)
{
    B3DBody* body = (instance->flags & B3DF_VISIBLE) && instance->bodyNumber != kNoBody
        ? B3D_LoadBody(instance->bodyNumber)
        : nullptr;
    if (body && body->groupCount > 0) {
        B3DDetailGroup* group = body->groups[std::clamp(instance->detailLevel, 0, body->groupCount - 1)];
        // The part boxes tested below are in model coordinates, so the instance's world matrix has
        // to be on the device first.
        R3D_SetInstanceTransform(group, instance, scene);
        for (int32_t p = 0; p < group->partCount; ++p) {
            B3DPart* part = group->parts[p];
            // Parts are tested one by one only if the whole instance touches a clip plane;
            // otherwise they are known to need no clipping.
            if (instance->flags & B3DF_CLIPPED) {
                const float centre[3] = {part->boxCentre[0] / 65536.0f, part->boxCentre[1] / 65536.0f,
                    part->boxCentre[2] / 65536.0f};
                const float half[3] = {part->boxHalfExtents[0] / 65536.0f, part->boxHalfExtents[1] / 65536.0f,
                    part->boxHalfExtents[2] / 65536.0f};
                uint32_t clipUnion = 0, offscreen = 0;
                if (test_box(scene, centre, half, &clipUnion, &offscreen) && offscreen)
                    continue;
                part->flags
                    = clipUnion ? (part->flags | kPartNeedsClipping) : (part->flags & ~kPartNeedsClipping);
            } else {
                part->flags &= ~kPartNeedsClipping;
            }
            // The part's centre is turned from model to world, then to camera axes, scaled by the
            // instance's size and added to the instance's view position.
            Fixed c[3], v[3];
            SYS_FixVecMulMat(part->centre, instance->worldRotation, c);
            for (int r = 0; r < 3; ++r) {
                v[r] = dot_row(c, &scene->camera->rotation[r * 3]);
                part->viewCentre[r] = instance->viewPosition[r] + SYS_FixMul(v[r], instance->size);
            }
            part->viewDistance
                = static_cast<int32_t>(std::min<int64_t>(vector_length(part->viewCentre), INT32_MAX));
            ListHead* drawList = &gB3DBase->renderNodes[0];
            ListHead* freeList = &gB3DBase->renderNodes[1];
            // Nodes recycled from earlier passes are used up before new memory is asked for. If
            // that fails too, the part is left out of this frame.
            auto* node = reinterpret_cast<RenderNode*>(SYS_FirstNode(freeList));
            if (node)
                SYS_Remove(&node->node);
            else
                node = static_cast<RenderNode*>(B3D_AllocMem(sizeof(RenderNode), MEMF_CLEAR));
            if (!node)
                continue;
            SYS_AddTail(drawList, &node->node);
            node->part = part;
            node->group = group;
            node->instance = instance;
            // Distance and clip state are copied into the node because the part's own fields are
            // overwritten if another instance queues the same part before the flush.
            node->depth = part->viewDistance;
            node->clip = (part->flags & kPartNeedsClipping) ? 1 : 0;
        }
    }
    // A light has no body of its own to draw; a visible one places its flares.
    if ((instance->flags & B3DF_VISIBLE) && (instance->flags & B3DF_LIGHT) && instance->attachedChain)
        B3D_PlaceFlares(instance);
    for (B3DInstance* child : members_of(&instance->children))
        B3D_QueueInstanceParts(child, scene);
}

void B3D_RecycleRenderNodes()
{
    ListHead* drawList = &gB3DBase->renderNodes[0];
    ListHead* freeList = &gB3DBase->renderNodes[1];
    // Nodes move to the free list instead of being freed. They stay in the draw list after a flush
    // and are collected when the next scene pass starts.
    while (ListNode* n = SYS_FirstNode(drawList)) {
        SYS_Remove(n);
        SYS_AddTail(freeList, n);
    }
}

void R3D_FlushDrawList(B3DScene* scene)
{
    const B3DInstance* previous = nullptr;
    const bool clipInside = gSystemBase && (gSystemBase->d3dFlags & D3DF_NOCLIPINSIDE);
    for (ListNode* n = SYS_FirstNode(&gB3DBase->renderNodes[0]); n; n = SYS_NextNode(n)) {
        auto* node = reinterpret_cast<RenderNode*>(n);
        B3DInstance* instance = node->instance;
        B3DPart* part = node->part;
        // The depth sort can interleave the parts of different instances, so the matrix is sent
        // again whenever the instance differs from that of the node before.
        if (instance != previous && node->group->matrix)
            R3D_SetInstanceTransform(node->group, instance, scene);
        previous = instance;
        // Clipping is left out only where the device flag permits it and the queue pass found the
        // part clear of the clip planes.
        bool clip = node->clip || !clipInside;
        part->flags = clip ? (part->flags | kPartNeedsClipping) : (part->flags & ~kPartNeedsClipping);
        // This call and its counterpart with 0 at the end of the loop body form a pair around the
        // draw, so a new early exit between them must not skip the second.
        R3D_ApplyEffectRow(1, instance->overrideEffect);
        if (R3DMesh* mesh = part->mesh) {
            bool drawn = true;
            if (part->flags & kPartRebuild) {
                // Without the body there is nothing to rebuild from, and the old mesh is not drawn.
                drawn = B3D_LoadBody(instance->bodyNumber) != nullptr;
                if (drawn) {
                    // The old buffer and animation state go before the build, so the new mesh does
                    // not inherit them. The buffer is tested again afterwards, as a build may
                    // leave none.
                    R3D_ReleaseMeshBuffer(mesh);
                    if (mesh->animation)
                        *mesh->animation = {};
                    mesh->animation = nullptr;
                    R3D_BuildPartMesh(node->group, part, mesh, 1.0f, 0);
                    part->flags &= ~kPartRebuild;
                }
            }
            if (drawn && mesh->buffer)
                draw_part(part, clip);
        }
        R3D_ApplyEffectRow(0, instance->overrideEffect);
    }
}

void B3D_RenderScene(B3DScene* scene)
{
    B3D_RecycleRenderNodes();
    for (B3DInstance* instance : members_of(&scene->instances))
        B3D_CullAndChooseLod(instance, scene);
    // The sound pass reorders the scene's instance list by its own key, so it has to come before
    // the depth sort below.
    if (sound_3d() && (scene->flags & B3DSF_SOUND) && scene->camera)
        update_sounds(scene);
    const bool sorted = !(scene->flags & B3DSF_DUST);
    if (sorted) {
        sort_list<B3DInstance>(&scene->instances, nearer_last);
        for (B3DInstance* instance : members_of(&scene->instances))
            if (!(instance->flags & B3DF_KEEP_CHILD_ORDER))
                sort_children(instance);
    }
    for (B3DInstance* instance : members_of(&scene->instances))
        B3D_QueueInstanceParts(instance, scene);
    // Nodes are ordered by distance, the farthest first, so nearer parts paint over them. Equal
    // distances keep the queue order, which the instance sorts above decided.
    if (sorted)
        sort_list<RenderNode>(&gB3DBase->renderNodes[0],
            [](const RenderNode* b, const RenderNode* a) { return a->depth < b->depth; });
    R3D_FlushDrawList(scene);
}

int32_t R3D_EndScene()
{
    if (!gD3DDevice)
        return 0;
    if (gSystemBase && (gSystemBase->d3dFlags & D3DF_MOTIONBLUR)) {
        // Here zero means success, unlike the DD_OK-to-1 convention of the functions around it.
        // The screen tiles are captured only after the scene has ended.
        if (R3D_EndSceneBlurred() != 0)
            return 0;
        R3D_CaptureScreenTiles();
    } else if (gD3D->endScene(gD3DDevice) != DD_OK) {
        return 0;
    }
    if (gSystemBase && (gSystemBase->runFlags2 & RUN2_STATISTICS_3D)) {
        char* line = gSystemBase->statisticsLines[1];
        // The text is appended to what the line already holds. Capping the length at one less than
        // the buffer leaves room for the terminator, and snprintf cuts off what does not fit.
        size_t used = strnlen(line, kStatisticsLineLength - 1);
        std::snprintf(line + used, kStatisticsLineLength - used,
            "AQC: %d / %d, prts: %03d,tswaps: %03d,tloads: %03d, Rapid: %04" PRIu64 " KB", gFeatureLevel,
            gSystemBase->detailLevel, gPartsDrawn, gTextureSwaps, gTextureLoads,
            B3D_CollisionMemoryBytes() / 1024);
        gPartsDrawn = gTextureSwaps = gTextureLoads = 0;
    }
    return 1;
}

int32_t B3D_RenderScenes()
{
    if (!gB3DBase)
        return 1;
    B3DScene* flares = B3D_EnsureFlareCheck();
    gB3DBase->flareLights = nullptr;
    for (ListNode* n = SYS_FirstNode(&gB3DBase->sceneList); n; n = SYS_NextNode(n)) {
        B3DScene* scene = B3D_SceneOf(n);
        if (scene == flares)
            continue;
        // The roll is updated before the drawn_scene test, so scenes that are switched off get it
        // too.
        for (B3DInstance* instance : members_of(&scene->instances))
            B3D_UpdateRadialRoll(instance);
        if (!drawn_scene(scene))
            continue;
        const B3DInstance* camera = scene->camera;
        for (B3DInstance* instance : members_of(&scene->instances)) {
            std::memcpy(instance->worldPosition, instance->position, sizeof instance->worldPosition);
            if (instance->flags & B3DF_CAMERA_ALIGNED)
                B3D_MatMul(instance->rotation, camera->rotation, instance->worldRotation);
            else
                std::memcpy(instance->worldRotation, instance->rotation, sizeof instance->worldRotation);
            B3D_UpdateWorldTransforms(instance, camera);
        }
    }
    // Read once before the passes: if a pass below enables the flare scene, its flares are first
    // drawn in the next frame.
    const bool flaresOn = flares && (flares->flags & B3DSF_ENABLED);
    if (flaresOn)
        for (B3DInstance* instance : members_of(&flares->instances))
            instance->flags &= ~B3DF_VISIBLE;
    R3D_BeginScene();
    for (ListNode* n = SYS_FirstNode(&gB3DBase->sceneList); n; n = SYS_NextNode(n)) {
        B3DScene* scene = B3D_SceneOf(n);
        if (scene == flares || !(scene->flags & B3DSF_ENABLED))
            continue;
        // A custom scene draws itself through its callback, without the camera, listener or
        // culling steps of a normal pass.
        if (scene->flags & B3DSF_CUSTOM) {
            if (scene->render)
                scene->render(scene);
            continue;
        }
        if (scene->camera && R3D_SceneViewport(scene)) {
            R3D_BeginScenePass(scene);
            B3D_RenderScene(scene);
            R3D_EndScenePass(scene);
        }
        // The flare-check scene is enabled after the first normal scene pass and stays so.
        if (flares && !(flares->flags & B3DSF_ENABLED))
            B3D_SceneEnable(flares);
    }
    // The flares come after the normal passes because queueing a visible light there is what
    // places them.
    if (flaresOn)
        B3D_FadeFlares();
    if (flaresOn && flares->camera && R3D_SceneViewport(flares)) {
        R3D_BeginScenePass(flares);
        B3D_RenderScene(flares);
        R3D_EndScenePass(flares);
    }
    R3D_EndScene();
    return 1;
}

namespace {

B3DInstance* slot_camera(int slot)
{
    B3DScene* scene = gSceneSlots ? gSceneSlots->scenes[slot] : nullptr;
    return scene ? scene->camera : nullptr;
}

void take_rotation(B3DInstance* camera, const Fixed rotation[9])
{
    if (camera)
        std::memcpy(camera->rotation, rotation, sizeof camera->rotation);
}

void take_position(B3DInstance* camera, const Fixed position[3])
{
    if (camera)
        std::memcpy(camera->position, position, sizeof camera->position);
}

// The second cut camera follows the cut camera while the world has its second and third sector slots.
void follow_cut_camera()
{
    B3DInstance* cut = slot_camera(SCENE_CUT);
    B3DInstance* second = slot_camera(SCENE_CUT2);
    // Nothing is copied when both slots share one camera or either has none.
    if (!cut || !second || second == cut || !B3D_SecondSectorsFilled())
        return;
    take_position(second, cut->position);
    take_rotation(second, cut->rotation);
    std::memcpy(second->velocity, cut->velocity, sizeof second->velocity);
}

void render_frame(B3DInstance* viewer)
{
    // Dust and effects move before the scenes are drawn, so that the frame shows their new state.
    // The viewer may be null when its slot has no camera.
    B3D_WrapDust();
    B3D_UpdateTimedEffects(viewer);
    B3D_RenderScenes();
    B3D_UpdateAQC();
}

} // namespace

void B3D_RenderFromSceneCamera()
{
    B3DInstance* cut = slot_camera(SCENE_CUT);
    // Without a cut camera the others keep their last pose, and the frame is still rendered.
    if (cut) {
        take_rotation(slot_camera(SCENE_GALAXY), cut->rotation);
        take_rotation(slot_camera(SCENE_DUST), cut->rotation);
        take_position(slot_camera(SCENE_DUST), cut->position);
    }
    follow_cut_camera();
    render_frame(cut);
}

void B3D_RenderFromViewpoint(const Fixed rotation[9], const Fixed position[3], const Fixed velocity[3])
{
    take_rotation(slot_camera(SCENE_GALAXY), rotation);
    B3DInstance* dust = slot_camera(SCENE_DUST);
    take_rotation(dust, rotation);
    take_position(dust, position);
    B3DInstance* sector = slot_camera(SCENE_SECTOR);
    take_rotation(sector, rotation);
    take_position(sector, position);
    if (sector)
        std::memcpy(sector->velocity, velocity, sizeof sector->velocity);
    follow_cut_camera();
    render_frame(sector);
}
