// The lights and the warp effect of gates.

#include <iterator>

#include "engine3d/services.h"
#include "sound/services.h"
#include "world/bay_lights.h"
#include "world/object_base.h"
#include "world/object_classes.h"
#include "world/stations.h"
#include "world/world_constants.h"

namespace {
// Corridor lights come and go in fours, one at each corner of a cross-section. The number of
// complete groups is therefore the light count divided by this, and it is also the number of the
// next group to add.
constexpr int32_t kGroupSize = 4;
constexpr int32_t kGateLightScale = 4;
constexpr Fixed kGateLightSize = 4000;
constexpr uint32_t kNoCollisionModel = 0x4000;
constexpr uint32_t kEffectPartFlags = 0x4040;
constexpr Fixed kCorridorSide = 0xcccd; // 0.8 of the gate's size either side
constexpr Fixed kCorridorHeight = 0x199a; // 0.1
constexpr Fixed kCorridorStart = 0xf851; // 0.97 along the gate's axis
constexpr Fixed kCorridorStep = 0x46f2; // 0.2771 per chase place
constexpr int16_t kEffectPlace = -1; // the effect; its parts -2 to -5
constexpr Fixed kEffectStartScale = 3276; // 0.05 of the gate's size
constexpr Fixed kEffectEndScale = 58982; // 0.9
constexpr int32_t kEffectGrowth = 1500; // ms before the effect time
// Both times run from the effect's creation to its effect time, but only the last 1500 ms grow. A
// jump therefore holds the start size for its first second, while an arrival begins partly grown:
// with 1000 ms left the scale is 58982 - 55706 * 1000 / 1500 = 21845, a third of the gate's size.
constexpr int32_t kJumpEffectTime = 2500;
constexpr int32_t kArrivalEffectTime = 1000;
constexpr int32_t kSpinPeriod = 10000; // ms a turn

enum GateMode { kJump, kAfterglow, kZone, kFading };

// The negative place is how is_part and find_effect recognise the child on later updates, so it
// must not overlap the corridor lights, whose places start at 1. Answers null when no instance can
// be allocated.
B3DInstance* new_part(B3DInstance* parent, int32_t body, int16_t place, uint32_t flags, Fixed size)
{
    B3DInstance* part = B3D_InstAlloc();
    if (!part)
        return nullptr;
    B3D_InstSetBody(part, body);
    part->flags |= flags;
    part->lightPosition = place;
    SA_SetLightSize(part, size);
    B3D_InstAddToInst(part, parent);
    return part;
}

bool is_part(const B3DInstance* child)
{
    // The lower bound follows the table's size: four rows give -5 up to -2. Adding a row widens
    // the range without a change here.
    return child->lightKind != kLightMark && child->lightPosition < kEffectPlace
        && child->lightPosition >= kEffectPlace - static_cast<int16_t>(std::size(kGateEffectParts));
}

// The four parts of the effect, found by their places.
void free_parts(B3DInstance* parent)
{
    for (ListNode* node = SYS_FirstNode(&parent->children); node;) {
        // The next node is read before the child is freed, because the freed child's node can no
        // longer be followed.
        ListNode* next = SYS_NextNode(node);
        if (is_part(B3D_InstOf(node)))
            B3D_InstFree(B3D_InstOf(node));
        node = next;
    }
}

// The effect and its parts are children that go when the gate's body changes; the class data follow
// what is still there, so that they never name a freed instance.
void find_effect(SAGateData* data, B3DInstance* parent)
{
    B3DInstance* effect = nullptr;
    bool parts = false;
    for (ListNode* node = SYS_FirstNode(&parent->children); node; node = SYS_NextNode(node)) {
        B3DInstance* child = B3D_InstOf(node);
        if (child->lightKind != kLightMark && child->lightPosition == kEffectPlace)
            effect = child;
        parts = parts || is_part(child);
    }
    data->glowB = effect;
    data->partsShown = parts ? 1 : 0;
}

// The effect time is set only when the effect is created. A gate that passes from kJump straight
// to kAfterglow keeps its effect and its clock; if the effect went with a body change, a new one
// starts a new clock.
void show_effect(SAObject* gate, SAGateData* data, GateMode mode)
{
    B3DInstance* inst = gate->inst;
    const int32_t now = SA_Now();
    if (!data->glowB) {
        data->glowB = new_part(
            inst, kWarpEffectBody, kEffectPlace, B3DF_BODY_CHILD, SYS_FixMul(inst->size, kEffectStartScale));
        data->effectTime = SYS_ClockAdd(now, mode == kJump ? kJumpEffectTime : kArrivalEffectTime);
        const B3DInstance* camera = inst->scene ? inst->scene->camera : nullptr;
        if (mode == kJump && camera)
            SFX_PlayEffectAt(kGateJumpSound, inst, camera);
    }
    if (!data->partsShown) {
        int16_t place = kEffectPlace;
        // The place is lowered before each use, so the first part gets -2 and -1 stays with the
        // effect itself. The size is multiplied in 64 bits, since size times percent can exceed 32
        // bits before the division.
        for (const GatePartRow& part : kGateEffectParts)
            new_part(inst, part.body, --place, kEffectPartFlags,
                static_cast<Fixed>(static_cast<int64_t>(inst->size) * part.percent / 100));
        data->partsShown = 1;
    }
    // Read again because new_part may have failed above; the parts can then exist without the
    // effect.
    B3DInstance* effect = data->glowB;
    if (!effect)
        return;
    const int32_t left = P_CmpTime(data->effectTime, now);
    if (left > 0) {
        // r falls from 1500 to 0 as the effect time nears, and both scale and depth follow it.
        // Holding it at 1500 keeps the scale from dropping below its start value while more time
        // than that is left.
        const int64_t r = left < kEffectGrowth ? left : kEffectGrowth;
        const auto scale
            = static_cast<Fixed>(kEffectEndScale - (kEffectEndScale - kEffectStartScale) * r / kEffectGrowth);
        SA_SetLightSize(effect, SYS_FixMul(inst->size, scale));
        B3D_InstSetPos(effect, 0, 0, static_cast<Fixed>(kFixedOne * r / kEffectGrowth));
    } else {
        // Once the effect time has passed, the effect only turns about its z axis: 2500 ms after
        // it the angle is 2500 * 65536 / 10000 = 16384, a quarter turn. The product needs 64 bits,
        // as it would overflow 32 bits after about 33 seconds.
        const int64_t elapsed = -static_cast<int64_t>(left);
        B3D_InstSetRot(effect, 0, 0, static_cast<int32_t>(elapsed * 0x10000 / kSpinPeriod) & 0xffff);
    }
}

void hide_effect(SAGateData* data, B3DInstance* inst)
{
    if (data->glowB) {
        B3D_InstFree(data->glowB);
        data->glowB = nullptr;
    }
    if (data->partsShown) {
        free_parts(inst);
        data->partsShown = 0;
    }
}

// The corridor first grows and then runs. The first group appears at once, each further one when
// the light timer is due, and the chase starts on an update that finds all kChasePlaces groups
// present.
void grow_or_chase(SAObject* gate, SAGateData* data, GateMode mode)
{
    SABayData* bay = &data->bay;
    const int32_t g = SA_CountLights(gate->inst) / kGroupSize;
    if (g == 0 || (g < kChasePlaces && SA_LightDue(bay))) {
        SA_AddGateLightGroup(gate, static_cast<int16_t>(g), kGateGlowBody);
        bay->lightTimer = SYS_ClockAdd(SA_Now(), kLightStep);
        return;
    }
    if (g < kChasePlaces)
        return;
    // A jump and its afterglow run the chase in opposite directions. In kZone the direction is 0
    // and the lights get one fixed size instead of a chase size.
    const int32_t direction = mode == kJump ? -1 : (mode == kAfterglow ? 1 : 0);
    SA_StepChase(bay, direction);
    for (ListNode* node = SYS_FirstNode(&gate->inst->children); node; node = SYS_NextNode(node)) {
        B3DInstance* light = B3D_InstOf(node);
        if (light->lightKind != kLightMark)
            continue;
        SA_SetLightBody(light, kGateGlowBody);
        SA_SetLightSize(
            light, mode == kZone ? kGateLightSize : SA_ChaseSize(bay, light, direction, kGateLightScale));
    }
}
} // namespace

void SA_UpdateGate(SAObject* gate)
{
    auto* data = static_cast<SAGateData*>(gate->mainType == SAC_GATE ? gate->classData : nullptr);
    if (!data || !gate->inst)
        return;
    // This must come before any use of glowB or partsShown: hide_effect would otherwise free an
    // effect that had already gone with the gate's old body.
    find_effect(data, gate->inst);
    // The order of the tests is the priority: a gate in use shows the jump even while createTime
    // lies ahead, and an approach counts only when neither holds.
    GateMode mode = kFading;
    if (gate->flags & SAF_GATEUSE)
        mode = kJump;
    else if (P_CmpTime(data->bay.createTime, SA_Now()) > 0)
        mode = kAfterglow;
    else if (gate->flags & SAF_INAPPROACH)
        mode = kZone;
    if (mode == kFading) {
        // Fading undoes the growth at the same pace, four lights for each kLightStep.
        if (SA_CountLights(gate->inst) >= kGroupSize && SA_LightDue(&data->bay)) {
            data->bay.lightTimer = SYS_ClockAdd(SA_Now(), kLightStep);
            SA_FreeHighestLights(gate->inst, kGroupSize);
        }
    } else {
        grow_or_chase(gate, data, mode);
    }
    if (mode == kJump || mode == kAfterglow)
        show_effect(gate, data, mode);
    else
        hide_effect(data, gate->inst);
}

void SA_AddGateLightGroup(SAObject* gate, int16_t n, int32_t body)
{
    B3DInstance* inst = gate->inst;
    if (!inst)
        return;
    // Each group lies one step further back along the axis: n = 0 gives 0.97 of the gate's size, n
    // = 1 about 0.69, and from n = 4 on the value is negative.
    const Fixed w = kCorridorStart - kCorridorStep * n;
    const Fixed corners[kGroupSize][2]
        = {{-kCorridorSide, -kCorridorHeight}, {-kCorridorSide, kCorridorHeight},
            {kCorridorSide, -kCorridorHeight}, {kCorridorSide, kCorridorHeight}};
    for (const auto& corner : corners) {
        B3DInstance* light = SA_NewLight(inst, body, static_cast<int16_t>(n + 1), "WarpgateGlow+");
        if (!light)
            return;
        light->flags |= kNoCollisionModel;
        B3D_InstSetPos(light, SYS_FixMul(corner[0], inst->size), SYS_FixMul(corner[1], inst->size),
            SYS_FixMul(w, inst->size));
        SA_SetLightSize(light, kGateLightSize);
    }
}
