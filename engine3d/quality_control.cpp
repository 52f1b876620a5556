/*
 * Measures the frame rate over groups of four frames and turns repeated results outside the wanted
 * band into steps of the detail level in gSystemBase. Each step goes through apply_level, which
 * resets the dust count every time but touches the detail scale and render states just when the
 * tens of the level change. The counters and the smoothed time live in gAQC between calls, so
 * B3D_UpdateAQC has to run once per frame. Two remembered levels, gAppliedDetailTens and
 * gFeatureLevel, keep unchanged settings from being sent again.
 */
#include "engine3d/quality_control.h"

#include <algorithm>
#include <limits>

#include "engine3d/b3d_base.h"
#include "engine3d/instances.h"
#include "engine3d/r3d_device.h"
#include "engine3d/renderer.h"
#include "engine3d/scene.h"
#include "engine3d/scene_slots.h"
#include "engine3d/timed_effects.h"
#include "system/services.h"

AQCState gAQC = {};
int32_t gAppliedDetailTens = 50;

namespace {

constexpr int32_t kStep = 5;
constexpr Fixed kLeastDetailScale = 0x4000;

// A count that keeps counting where no step can happen stops at its largest value instead of wrapping.
int16_t count_up(int16_t& counter)
{
    // Callers test the count before the increase: starting at 0 it first exceeds 4 on the sixth
    // call, while a preset of 5 passes at once.
    const int16_t before = counter;
    if (counter < std::numeric_limits<int16_t>::max())
        ++counter;
    return before;
}

B3DScene* first_drawn_scene()
{
    for (ListNode* n = SYS_FirstNode(&gB3DBase->sceneList); n; n = SYS_NextNode(n)) {
        B3DScene* scene = B3D_SceneOf(n);
        if ((scene->flags & B3DSF_ENABLED) && !(scene->flags & B3DSF_CUSTOM))
            return scene;
    }
    return nullptr;
}

void set_dust_count(int16_t count)
{
    B3DScene* dust = gSceneSlots ? gSceneSlots->scenes[SCENE_DUST] : nullptr;
    if (!dust)
        return;
    // Slots below gDustCount are the used ones. Growing fills upward from there and shrinking
    // frees from the top down, so the used slots stay in one run.
    const int32_t before = std::clamp<int32_t>(gDustCount, 0, kDustSlots);
    for (int32_t slot = before; slot < count; ++slot)
        B3D_PlaceDust(dust, slot);
    for (int32_t slot = before - 1; slot >= count; --slot) {
        if (B3DInstance* particle = gDustSlots[slot].instance)
            B3D_InstFree(particle);
        gDustSlots[slot].instance = nullptr;
    }
    gDustCount = count;
}

void apply_level(int32_t level)
{
    const int32_t tens = level / 10 * 10;
    if (tens != gAppliedDetailTens && gB3DBase) {
        if (gSystemBase->d3dFlags & D3DF_DETAILSCALE)
            if (B3DScene* scene = first_drawn_scene())
                B3D_ApplyDetailFeatures(tens, scene);
        // The scale is the tens as a 16.16 fraction: 70 gives 45875, about 0.7. Level 20 would
        // give 13107 and is raised to the floor of 0x4000, which is 0.25.
        gB3DBase->detailScale = std::max<Fixed>(tens * 65536 / 100, kLeastDetailScale);
        gAppliedDetailTens = tens;
    }
    set_dust_count(B3D_DustCountOf(level));
}

// Additive (ONE, ONE) or alpha blending (texture alpha, SRCALPHA, INVSRCALPHA) on the device.
bool blends()
{
    const D3DPrimCaps& caps = gD3DCaps.triCaps;
    const bool additive = (caps.srcBlendCaps & D3DPBLENDCAPS_ONE) && (caps.destBlendCaps & D3DPBLENDCAPS_ONE);
    const bool alpha = (caps.textureCaps & D3DPTEXTURECAPS_ALPHA)
        && (caps.srcBlendCaps & D3DPBLENDCAPS_SRCALPHA) && (caps.destBlendCaps & D3DPBLENDCAPS_INVSRCALPHA);
    return additive || alpha;
}

} // namespace

int16_t B3D_DustCountOf(int32_t detailLevel)
{
    // Upper bounds are inclusive: level 50 still gives 256 particles, 51 gives 341.
    if (detailLevel <= 10)
        return 64;
    if (detailLevel <= 30)
        return 128;
    if (detailLevel <= 50)
        return 256;
    if (detailLevel <= 70)
        return 341;
    if (detailLevel <= 90)
        return 409;
    return 512;
}

int32_t B3D_ApplyDetailFeatures(int32_t level, B3DScene* scene)
{
    // Without a device the level is not recorded in gFeatureLevel, so the same level still takes
    // effect when asked for again with a device open.
    if (level == gFeatureLevel || !gD3DDevice)
        return 1;
    if (D3DViewport* viewport = R3D_SceneViewport(scene))
        gD3D->setCurrentViewport(gD3DDevice, viewport);
    const uint32_t flags = gSystemBase->d3dFlags;
    if (gD3DHardwareDevice) {
        // The two groups of a pair lie 7 apart, and choosing one replaces the other. The
        // thresholds are staggered, so a falling level gives up one feature at a time.
        R3D_SetStateGroup(level >= 100 && (flags & D3DF_ANTIALIAS) ? 10 : 17, 0);
        R3D_SetStateGroup(level >= 90 ? 13 : 20, 0);
        R3D_SetStateGroup(level >= 80 ? 11 : 18, 0);
        if (!blends())
            R3D_SetStateGroup(level >= 70 ? 12 : 19, 0);
    }
    // Specular is held on at the lowest levels, as the settings ask.
    R3D_SetStateGroup(level <= 20 ? 15 : 22, 0);
    gFeatureLevel = level;
    return 1;
}

void B3D_UpdateAQC()
{
    if (!gSystemBase)
        return;
    double t = gSystemBase->frameDelay;
    if (gSystemBase->timeWarp > 1)
        t /= gSystemBase->timeWarp;
    // The first frame of a group restarts the average, so nothing carries over from the last
    // group. The four frames end up weighted 1/8, 1/8, 1/4 and 1/2.
    gAQC.smoothedTime = gAQC.frameCounter == 0 ? t : (t + gAQC.smoothedTime) * 0.5;
    if (gAQC.frameCounter < 3) {
        ++gAQC.frameCounter;
        return;
    }
    gAQC.frameCounter = 0;
    // A frame time of 0 counts as endlessly fast.
    const double fps
        = gAQC.smoothedTime > 0.0 ? 1000.0 / gAQC.smoothedTime : std::numeric_limits<double>::infinity();
    const double lower = gSystemBase->lowerFrameRate, upper = gSystemBase->upperFrameRate;
    int32_t& detail = gSystemBase->detailLevel;
    if (fps > upper) {
        gAQC.downCounter = 0;
        // With an upper bound of 60, a rate above 72 presets the counter and the step follows in
        // this same decision.
        if (fps > upper + 0.2 * upper)
            gAQC.upCounter = 5;
        if (count_up(gAQC.upCounter) > 4 && detail < 100) {
            detail = std::min(detail + kStep, 100);
            apply_level(detail);
            gAQC.upCounter = 0;
        }
    } else if (fps < lower) {
        gAQC.upCounter = 0;
        // The mirror case: with a lower bound of 30, a rate under 24 steps down at once.
        if (fps < lower - 0.2 * lower)
            gAQC.downCounter = 5;
        if (count_up(gAQC.downCounter) > 4 && detail > 0) {
            detail = std::max(detail - kStep, 0);
            apply_level(detail);
            gAQC.downCounter = 0;
        }
    }
}
