/*
 * Creates, counts and removes marked light instances under a parent and runs a chase of eight
 * places through them. SA_StepChase moves the chase position and sets the timer to the end of the
 * current step; SA_ChaseSize reads both to work out a light's size. Step before sizing, since the
 * sizes depend on the time left until that timer.
 */
#include "world/bay_lights.h"

#include <algorithm>

#include "engine3d/services.h"
#include "world/object_base.h"
#include "world/object_classes.h"

namespace {
constexpr Fixed kLargeLight = 4000;
constexpr Fixed kSmallLight = 1000;

bool is_light(const B3DInstance* inst)
{
    return inst->lightKind == kLightMark;
}

int32_t wrap_place(int32_t place)
{
    // The remainder of a negative number is negative in C++, so 8 is added and the remainder taken
    // again: -1 becomes 7.
    return ((place % kChasePlaces) + kChasePlaces) % kChasePlaces;
}
} // namespace

B3DInstance* SA_NewLight(B3DInstance* parent, int32_t body, int16_t place, const char* name)
{
    B3DInstance* light = B3D_InstAlloc();
    if (!light)
        return nullptr;
    B3D_InstSetBody(light, body);
    light->lightKind = kLightMark;
    light->lightPosition = place;
    B3D_InstSetName(light, name);
    B3D_InstAddToInst(light, parent);
    return light;
}

int32_t SA_CountLights(const B3DInstance* parent)
{
    int32_t count = 0;
    for (ListNode* node = SYS_FirstNode(&parent->children); node; node = SYS_NextNode(node))
        count += is_light(B3D_InstOf(node)) ? 1 : 0;
    return count;
}

void SA_FreeHighestLights(B3DInstance* parent, int32_t count)
{
    for (int32_t k = 0; k < count; ++k) {
        // Each round searches the children afresh and frees only after the walk has ended, so the
        // walk never continues from a freed node. Running out of lights ends the work early.
        B3DInstance* highest = nullptr;
        for (ListNode* node = SYS_FirstNode(&parent->children); node; node = SYS_NextNode(node)) {
            B3DInstance* child = B3D_InstOf(node);
            if (is_light(child) && (!highest || child->lightPosition > highest->lightPosition))
                highest = child;
        }
        if (!highest)
            return;
        B3D_InstFree(highest);
    }
}

bool SA_LightDue(const SABayData* bay)
{
    return P_CmpTime(SA_Now(), bay->lightTimer) >= 0;
}

void SA_StepChase(SABayData* bay, int32_t direction)
{
    const int32_t late = P_CmpTime(SA_Now(), bay->lightTimer);
    if (late < 0)
        return;
    // All the steps the timer is behind at once: the same as stepping one at a time.
    const int32_t steps = late / kLightStep + 1;
    bay->lightTimer = SYS_ClockAdd(bay->lightTimer, steps * kLightStep);
    bay->lightIndex = wrap_place(bay->lightIndex + direction * (steps % kChasePlaces));
}

void SA_SetLightBody(B3DInstance* light, int32_t body)
{
    if (light->bodyNumber == body || !B3D_InstSetBody(light, body))
        return;
    B3D_AttachGlows(light);
}

Fixed SA_ChaseSize(const SABayData* bay, const B3DInstance* light, int32_t direction, int32_t scale)
{
    const int32_t m = wrap_place(bay->lightIndex);
    const int32_t p = wrap_place(light->lightPosition - 1);
    // The time left in the step runs from 150 down to 0. Halfway, at 75, the place just left and
    // the next one both come to 2500 before scaling. With direction 0 both neighbours coincide
    // with the current place, so all other lights stay small.
    const int32_t t = std::clamp(P_CmpTime(bay->lightTimer, SA_Now()), 0, kLightStep);
    Fixed size = kSmallLight;
    if (p == m)
        size = kLargeLight;
    else if (p == wrap_place(m - direction))
        size = (3 * t + kLightStep) * kSmallLight / kLightStep;
    else if (p == wrap_place(m + direction))
        size = (4 * kLightStep - 3 * t) * kSmallLight / kLightStep;
    return size * scale;
}

void SA_SetLightSize(B3DInstance* light, Fixed size)
{
    // A light without a body has no children to keep in proportion.
    if (!B3D_InstSetSize(light, size))
        light->size = size;
}
