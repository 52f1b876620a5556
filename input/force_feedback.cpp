// The force-feedback slots of the input base: the four effects the world code plays on the joystick.

#include "input/input.h"

#include <iterator>

#include "system/services.h"

namespace {
// Indexed by the stored gain level, 0 to 3: level 2 gives 7500 of the 10000 that is full gain.
constexpr int32_t FFGainTable[] = {0, 5000, 7500, 10000};
constexpr int32_t kFullMagnitude = 10000;
constexpr uint32_t kDefaultKinds[] = {FF_CENTRE_SPRING, FF_HIT, FF_SHAKE, FF_BUMP};

int32_t gain()
{
    // A stored level outside the table is taken at the nearest end.
    int32_t level = gDeviceSettings.forceFeedbackGain;
    constexpr int32_t last = static_cast<int32_t>(std::size(FFGainTable)) - 1;
    return FFGainTable[level < 0 ? 0 : level > last ? last : level];
}

// Builds on a zeroed record, so direction, period and fade stay 0 unless the caller sets them. The
// gain is read here, so a changed setting reaches an effect only when it is made again.
DIEffect constant_force(uint32_t flags, int32_t axisCount, uint32_t durationUs, int32_t magnitude)
{
    DIEffect effect = {};
    effect.type = DIEffectType::ConstantForce;
    effect.flags = flags;
    effect.axisCount = axisCount;
    effect.axes[0] = DIAXIS_X;
    effect.axes[1] = DIAXIS_Y;
    effect.durationUs = durationUs;
    effect.gain = gain();
    effect.magnitude = magnitude;
    return effect;
}

// Answers null both when the stick cannot play this type and when creation fails; the slot then
// simply stays empty.
DIEffectObject* make(DIDevice* stick, const DIEffect& effect)
{
    if (!gDInput->hasEffect(stick, effect.type))
        return nullptr;
    DIEffectObject* object = nullptr;
    if (gDInput->createEffect(stick, &effect, &object) != DI_OK)
        return nullptr;
    return object;
}
} // namespace

// Sets the kinds alone and leaves the effect pointers as they are.
void IN_DefaultEffects()
{
    if (!gInputBase)
        return;
    gInputBase->effectCount = static_cast<int32_t>(std::size(kDefaultKinds));
    for (size_t i = 0; i < std::size(kDefaultKinds); ++i)
        gInputBase->effects[i].kind = kDefaultKinds[i];
}

DIEffectObject* IN_CreateEffect(uint32_t kind)
{
    DIDevice* stick = gInputBase ? gInputBase->joystickDevice : nullptr;
    if (!stick)
        return nullptr;
    switch (kind) {
    case FF_CENTRE_SPRING: {
        // The stick's own centring is switched off; this effect holds it instead, from now on.
        gDInput->unacquire(stick);
        gDInput->setAutocenter(stick, false);
        gDInput->acquire(stick);
        DIEffectObject* object = make(stick, constant_force(DIEFF_CARTESIAN, 2, kInfiniteDuration, 0));
        // With an infinite duration, this one start lasts until the effect is released.
        if (object)
            gDInput->startEffect(object, 1);
        return object;
    }
    case FF_HIT:
        return make(stick, constant_force(DIEFF_POLAR, 2, 200000, kFullMagnitude));
    case FF_BUMP: {
        DIEffect effect = constant_force(DIEFF_CARTESIAN, 1, 20000, kFullMagnitude);
        // The helper puts the horizontal axis first, so a one-axis effect along the vertical has
        // to replace it.
        effect.axes[0] = DIAXIS_Y;
        effect.direction[0] = 1;
        return make(stick, effect);
    }
    case FF_SHAKE: {
        DIEffect effect = constant_force(DIEFF_CARTESIAN, 1, 1000000, kFullMagnitude);
        effect.type = DIEffectType::Periodic;
        // A period of 100000 microseconds in a one-second effect gives ten cycles, and the fade
        // lasts as long as the effect itself.
        effect.periodUs = 100000;
        effect.fadeTimeUs = 1000000;
        return make(stick, effect);
    }
    default:
        return nullptr;
    }
}

void IN_ReleaseEffects()
{
    if (!gInputBase)
        return;
    for (FFEffectSlot& slot : gInputBase->effects) {
        if (slot.effect)
            gDInput->releaseEffect(slot.effect);
        slot.effect = nullptr;
    }
}

void IN_CreateEffects()
{
    if (!gInputBase)
        return;
    // The old objects go first, because the loop below overwrites the slot pointers and they could
    // no longer be released.
    IN_ReleaseEffects();
    IN_DefaultEffects();
    for (int32_t i = 0; i < gInputBase->effectCount && i < kEffectSlots; ++i)
        gInputBase->effects[i].effect = IN_CreateEffect(gInputBase->effects[i].kind);
}
