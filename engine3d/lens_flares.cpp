/*
 * Places a light's flare bodies along the line through the screen centre and fades them as the
 * light is hidden or seen. B3D_PlaceFlares sizes the bodies from the light's brightness and
 * flareVisibility and links the light into gB3DBase->flareLights. B3D_FadeFlares walks that list,
 * asks B3D_FlareOccluded about each light and steps flareVisibility, so a change shows in the
 * sizes at the next placement. The occlusion test aims one shared probe from each scene's camera
 * at the light and collides it with instances near that line.
 */
#include "engine3d/lens_flares.h"

#include <algorithm>
#include <cstdlib>

#include "engine3d/b3d_base.h"
#include "engine3d/collision.h"
#include "engine3d/direction_angles.h"
#include "engine3d/instances.h"
#include "engine3d/r3d_device.h"
#include "engine3d/renderer.h"
#include "engine3d/scene.h"

namespace {

Fixed largest_component(const Fixed v[3])
{
    const int64_t m
        = std::max({std::llabs(int64_t {v[0]}), std::llabs(int64_t {v[1]}), std::llabs(int64_t {v[2]})});
    return static_cast<Fixed>(std::min<int64_t>(m, INT32_MAX));
}

bool occluder(const B3DInstance* instance)
{
    return (instance->flags & B3DF_VISIBLE) && (instance->flags & B3DF_COLLISION_MODEL)
        && !(instance->flags & B3DF_NO_FLARE_OCCLUSION);
}

// The probe stretched to the instance, then the collision test.
bool hides(B3DInstance* probe, B3DInstance* instance)
{
    // The probe's size covers the instance's largest view coordinate plus twice its size: (100,
    // -300, 2000) with size 50 gives 2100.
    const int64_t twice = 2 * int64_t {instance->size};
    probe->size
        = static_cast<Fixed>(std::min<int64_t>(largest_component(instance->viewPosition) + twice, INT32_MAX));
    // This also wipes any push the instance still held from an earlier collision.
    for (int k = 0; k < 3; ++k)
        probe->collisionPush[k] = instance->collisionPush[k] = 0;
    int32_t countProbe = 0, countInstance = 0;
    return B3D_CollideInstances(probe, instance, &countProbe, &countInstance) == 1;
}

// Within the box around the probe's line: -2s..2s across it, from -2s along it.
bool near_line(const B3DInstance* probe, const B3DInstance* instance)
{
    Fixed d[3];
    // The subtraction is unsigned because a signed difference of two far positions could overflow,
    // which is undefined.
    for (int k = 0; k < 3; ++k)
        d[k] = static_cast<Fixed>(static_cast<uint32_t>(instance->worldPosition[k])
            - static_cast<uint32_t>(probe->worldPosition[k]));
    int64_t l[3];
    for (int r = 0; r < 3; ++r) {
        const Fixed* row = &probe->worldRotation[r * 3];
        l[r] = int64_t {SYS_FixMul(d[0], row[0])} + SYS_FixMul(d[1], row[1]) + SYS_FixMul(d[2], row[2]);
    }
    // With size 50, (80, -100, 5000) passes and (101, 0, 5000) fails; there is no upper limit
    // along the line.
    const int64_t s2 = 2 * int64_t {instance->size};
    return l[0] >= -s2 && l[0] <= s2 && l[1] >= -s2 && l[1] <= s2 && l[2] >= -s2;
}

} // namespace

int32_t B3D_FlareOccluded(B3DInstance* light)
{
    // Flares switched off count as hidden, so B3D_FadeFlares runs the visibility down instead of
    // leaving it.
    if (!gSystemBase || !(gSystemBase->d3dFlags & D3DF_FLARES))
        return 1;
    B3DInstance* probe = gB3DBase ? gB3DBase->flareProbe : nullptr;
    if (!probe)
        return 0;
    B3D_BuildCollisionModel(probe, 0);
    for (ListNode* n = SYS_FirstNode(&gB3DBase->sceneList); n; n = SYS_NextNode(n)) {
        B3DScene* scene = B3D_SceneOf(n);
        const B3DInstance* camera = scene->camera;
        if (!(scene->flags & B3DSF_ENABLED) || scene == gB3DBase->flareCheckScene || !camera)
            continue;
        Fixed v[3];
        // The light's view position, turned by the camera's rotation, gives the direction from
        // which the probe's yaw and pitch are taken.
        SYS_FixVecMulMat(light->viewPosition, camera->rotation, v);
        std::copy(camera->position, camera->position + 3, probe->worldPosition);
        int32_t yaw = 0, pitch = 0;
        B3D_VecToAngles(v, &yaw, &pitch);
        SYS_FixMatrixFromAngles(probe->worldRotation, yaw, pitch, 0);
        for (ListNode* i = SYS_FirstNode(&scene->instances); i; i = SYS_NextNode(i)) {
            B3DInstance* instance = B3D_InstOf(i);
            if (!occluder(instance) || !near_line(probe, instance))
                continue;
            if (hides(probe, instance))
                return 1;
            // Children are reached only when their parent is an occluder near the line that did
            // not hide the light itself. They skip the box test, and their own children are not
            // visited.
            for (ListNode* k = SYS_FirstNode(&instance->children); k; k = SYS_NextNode(k)) {
                B3DInstance* child = B3D_InstOf(k);
                if (occluder(child) && hides(probe, child))
                    return 1;
            }
        }
    }
    return 0;
}

Fixed B3D_FlareSize(int32_t row, int64_t f)
{
    const int64_t small = kFlareRows[row].small * 32, large = kFlareRows[row].large * 32;
    if (f <= 0)
        return static_cast<Fixed>(small);
    if (f >= 0x10000)
        return static_cast<Fixed>(large);
    // Interpolates around the midpoint: row 0 runs from 320 to 1920, so f = 0x4000 gives 1120 -
    // 400 = 720.
    return static_cast<Fixed>((small + large) / 2 + (large - small) * (2 * f - 0x10000) / 0x20000);
}

void B3D_PlaceFlares(B3DInstance* light)
{
    if (!(light->flags & B3DF_LIGHT) || !light->attachedChain || !gB3DBase)
        return;
    const int64_t vx = light->viewPosition[0], vy = light->viewPosition[1], vz = light->viewPosition[2];
    // The depth limit also keeps the divisions by vz below away from zero, and the side limits
    // keep px and py within 10000 of the centre.
    if (!(vz > 100 && std::llabs(vx) < vz && std::llabs(vy) < vz))
        return;
    int64_t brightness = 0;
    for (int16_t c : light->lightColor) {
        const int64_t word = static_cast<uint16_t>(c);
        // Spreads an 8-bit channel over 16 bits, so 255 becomes 65535; the brightest channel
        // counts.
        brightness = std::max(brightness, word | (word << 8));
    }
    const int64_t far = std::max<int64_t>({std::llabs(vx), std::llabs(vy), vz});
    if (far > 1000000000)
        brightness = brightness * 1000000000 / far;
    const int64_t f = brightness * light->flareVisibility / kFlareFullVisibility;
    // A light placed twice before the list is emptied joins it once, so that the list never loops.
    bool listed = false;
    for (const B3DInstance* l = gB3DBase->flareLights; l && !listed; l = l->chainLink)
        listed = l == light;
    if (!listed) {
        // The list runs through the light's own chainLink, the field that also joins flare bodies,
        // so a listed light cannot be a link of another chain.
        light->chainLink = gB3DBase->flareLights;
        gB3DBase->flareLights = light;
    }
    // Projects the light onto the plane at depth 10000: (500, -200, 1000) gives (5000, -2000). Row
    // 8, with its negative factor, then lands near x = -2150, across the centre.
    const Fixed px = static_cast<Fixed>(vx * 10000 / vz), py = static_cast<Fixed>(vy * 10000 / vz);
    const int32_t tens = (gSystemBase ? gSystemBase->detailLevel : 0) / 10;
    const int32_t roll = B3D_RadialAngle(light->viewPosition[0], light->viewPosition[1]);
    int32_t row = 0;
    for (B3DInstance* flare = light->attachedChain; flare && row < 13; flare = flare->chainLink, ++row) {
        const bool onLight = row < 4;
        const Fixed factor = kFlareRows[row].factor;
        const Fixed place[3]
            = {onLight ? px : SYS_FixMul(px, factor), onLight ? py : SYS_FixMul(py, factor), 10000};
        std::copy(place, place + 3, flare->worldPosition);
        std::copy(place, place + 3, flare->viewPosition);
        flare->size = B3D_FlareSize(row, f);
        // At low detail every other flare is left out: below 30 on the light, below 40 on the line.
        if (tens >= (onLight ? 3 : 4))
            flare->flags &= ~B3DF_INVISIBLE;
        else if (row & 1)
            flare->flags |= B3DF_INVISIBLE;
        // Doubling the roll can pass a full turn, so the mask wraps it: 0xC000 becomes 0x8000.
        SYS_FixMatrixFromAngles(flare->worldRotation, 0, 0,
            row == 1       ? roll
                : row == 2 ? (2 * roll) & 0xFFFF
                           : 0);
    }
}

void B3D_FadeFlares()
{
    if (!gB3DBase)
        return;
    const int32_t delay = gSystemBase ? static_cast<int32_t>(gSystemBase->frameDelay) : 0;
    for (B3DInstance* light = gB3DBase->flareLights; light; light = light->chainLink) {
        // Both steps are clamped to 0..200: at 180 with a delay of 40 the light stops at 200.
        if (B3D_FlareOccluded(light))
            light->flareVisibility = std::max(light->flareVisibility - delay, 0);
        else
            light->flareVisibility = std::min(light->flareVisibility + delay, kFlareFullVisibility);
        if (light->flareVisibility > 0)
            for (B3DInstance* flare = light->attachedChain; flare; flare = flare->chainLink)
                flare->flags |= B3DF_VISIBLE;
    }
}
