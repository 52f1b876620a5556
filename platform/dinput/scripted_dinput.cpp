/*
 * Answers the PlatformDInput table from one in-memory state that a test fills in and inspects. The
 * functions read keys, mouse and sticks from that state, scale them with the shared axis and hat
 * helpers, and write back call records, effect copies and counters. A keyboard poll drives the
 * script: it takes the next queued frame, which also sets the mouse and the first stick, so the
 * keyboard has to be polled before the other devices are read for that frame. Devices and effects
 * refer to their sticks and records by index, so both lists must keep their order while handles
 * are in use.
 */
#include "platform/dinput/scripted_dinput.h"

#include <cstring>

struct DInput {
    int unused;
};

struct DIDevice {
    DIDeviceKind kind;
    // -1 for a keyboard or mouse; stick_of checks it against the list at every use, since a test
    // may shrink the list.
    int joystick; // index into the scripted sticks
    bool acquired;
    DIAxisSetting axes[kDIAxisCount];
};

struct DIEffectObject {
    // An index survives create_effect growing the vector, where a pointer to the element could
    // dangle.
    size_t index; // into the scripted effects
};

namespace {
ScriptedDInputState state;
DInput theInput;

const char* name_of(DIDeviceKind kind)
{
    return kind == DIDeviceKind::Keyboard ? "keyboard" : kind == DIDeviceKind::Mouse ? "mouse" : "joystick";
}

void record(const char* what, const DIDevice* device)
{
    state.calls.push_back(std::string(what) + " " + name_of(device->kind));
}

// Null for a keyboard, a mouse or an index outside the list. A detached stick is still returned,
// so callers that care test attached themselves. The pointer holds until the joystick list
// changes.
ScriptedJoystick* stick_of(const DIDevice* device)
{
    if (device->kind != DIDeviceKind::Joystick || device->joystick < 0
        || device->joystick >= static_cast<int>(state.joysticks.size()))
        return nullptr;
    return &state.joysticks[device->joystick];
}

DIResult create(DInput** input)
{
    if (!state.available)
        return DIERR_GENERIC;
    state.created = true;
    *input = &theInput;
    return DI_OK;
}

void release(DInput*)
{
    state.created = false;
}

int find_stick(const uint8_t* guid)
{
    // Detached sticks are passed over, which is how is_attached comes to answer false for them. Of
    // two sticks with the same GUID the first wins; a null guid matches nothing.
    for (size_t i = 0; i < state.joysticks.size(); ++i)
        if (state.joysticks[i].attached && guid
            && std::memcmp(state.joysticks[i].guid, guid, kGuidBytes) == 0)
            return static_cast<int>(i);
    return -1;
}

DIResult create_device(DInput*, DIDeviceKind kind, const uint8_t* guid, DIDevice** device)
{
    *device = nullptr;
    if ((kind == DIDeviceKind::Keyboard && state.keyboardFails)
        || (kind == DIDeviceKind::Mouse && state.mouseFails))
        return DIERR_GENERIC;
    int stick = kind == DIDeviceKind::Joystick ? find_stick(guid) : -1;
    if (kind == DIDeviceKind::Joystick && stick < 0)
        return DIERR_GENERIC;
    auto* made = new DIDevice {kind, stick, false, {}};
    // The braces above leave each range at 0..0, where every position would read 0, so the default
    // range is set here.
    for (DIAxisSetting& axis : made->axes)
        axis = kDefaultAxisSetting;
    ++state.liveDevices;
    *device = made;
    return DI_OK;
}

void release_device(DIDevice* device)
{
    if (!device)
        return;
    // Recorded before the delete because record reads the device's kind.
    record("release", device);
    --state.liveDevices;
    delete device;
}

void enum_joysticks(DInput*, DIJoystickCallback callback, void* context)
{
    // The callback gets pointers into the live list, so it must not add or remove sticks while the
    // loop runs.
    for (const ScriptedJoystick& stick : state.joysticks)
        if (stick.attached && !callback(stick.guid, stick.name.c_str(), context))
            return;
}

bool is_attached(DInput*, const uint8_t guid[kGuidBytes])
{
    return find_stick(guid) >= 0;
}

DIResult set_cooperative_level(DIDevice* device, PlatWindow window, uint32_t flags)
{
    // Flags 5, which is DISCL_EXCLUSIVE | DISCL_FOREGROUND, with window 1 on a mouse are kept as
    // "cooperative mouse 5 1".
    state.calls.push_back(std::string("cooperative ") + name_of(device->kind) + " " + std::to_string(flags)
        + " " + std::to_string(window));
    return DI_OK;
}

DIResult acquire(DIDevice* device)
{
    ScriptedJoystick* stick = stick_of(device);
    // A refused acquisition returns before the record, so the call list shows the successful ones.
    if (device->kind == DIDeviceKind::Joystick && (!stick || !stick->attached))
        return DIERR_INPUTLOST;
    record("acquire", device);
    device->acquired = true;
    return DI_OK;
}

DIResult unacquire(DIDevice* device)
{
    record("unacquire", device);
    device->acquired = false;
    return DI_OK;
}

void apply_frame(const ScriptedInputFrame& frame)
{
    std::memset(state.keys, 0, sizeof state.keys);
    for (int dik : frame.held)
        scripted_dinput_hold(dik, true);
    // Movement adds up while keys and buttons are replaced: frames with mouseDx 3 and 4 polled
    // before one mouse read give dx 7.
    state.mouseDx += frame.mouseDx;
    state.mouseDy += frame.mouseDy;
    state.mouseButtons = frame.mouseButtons;
    if (frame.movesStick && !state.joysticks.empty()) {
        ScriptedJoystick& stick = state.joysticks.front();
        std::memcpy(stick.raw, frame.stickRaw, sizeof stick.raw);
        stick.hat = frame.stickHat;
        stick.buttons = frame.stickButtons;
    }
}

DIResult poll(DIDevice* device)
{
    if (device->kind == DIDeviceKind::Keyboard) {
        ++state.keyboardPolls;
        // The frame is taken before the acquisition checks below, so a keyboard poll that fails
        // still uses one up.
        if (!state.frames.empty()) {
            apply_frame(state.frames.front());
            state.frames.pop_front();
        }
    }
    if (device->kind == DIDeviceKind::Keyboard && state.notAcquiredKeyboardPolls > 0) {
        --state.notAcquiredKeyboardPolls;
        // Acquisition is dropped too, so polls go on failing after the counter reaches 0 until the
        // keyboard is acquired again.
        device->acquired = false;
        return DIERR_NOTACQUIRED;
    }
    if (!device->acquired)
        return DIERR_NOTACQUIRED;
    if (device->kind == DIDeviceKind::Joystick) {
        ScriptedJoystick* stick = stick_of(device);
        if (!stick || !stick->attached)
            return DIERR_INPUTLOST;
        return stick->pollAnswer;
    }
    // A positive answer that is no error; callers must not treat everything but DI_OK as failure.
    return DI_NOEFFECT;
}

DIResult get_keyboard_state(DIDevice* device, uint8_t keys[kDikCount])
{
    if (!device->acquired)
        return DIERR_NOTACQUIRED;
    // An unacquired read has already returned above and does not count down, so two scripted
    // losses need an acquire between them.
    if (state.lostKeyboardReads > 0) {
        --state.lostKeyboardReads;
        device->acquired = false;
        return DIERR_INPUTLOST;
    }
    std::memcpy(keys, state.keys, kDikCount);
    return DI_OK;
}

DIResult get_mouse_state(DIDevice* device, DIMouseState* mouse)
{
    if (!device->acquired)
        return DIERR_NOTACQUIRED;
    *mouse = {state.mouseDx, state.mouseDy, {}};
    for (int i = 0; i < kMouseButtons; ++i)
        mouse->buttons[i] = (state.mouseButtons >> i) & 1 ? kKeyDown : 0;
    // The movement is used up by the read; the buttons stay as they are until the next frame.
    state.mouseDx = state.mouseDy = 0;
    return DI_OK;
}

DIResult get_joystick_state(DIDevice* device, DIJoyState* joy)
{
    ScriptedJoystick* stick = stick_of(device);
    // Checked before acquisition, so an unplugged stick reports the loss even when it was not
    // acquired; poll checks in the opposite order.
    if (!stick || !stick->attached)
        return DIERR_INPUTLOST;
    if (!device->acquired)
        return DIERR_NOTACQUIRED;
    *joy = {};
    // With the default range 0..65535 and no dead zone, raw 0 reads 32768, 32767 reads 65535 and
    // -32768 reads 0.
    for (int axis = 0; axis < kDIAxisCount; ++axis)
        joy->axes[axis] = PLAT_ScaleAxis(stick->raw[axis], device->axes[axis]);
    joy->pov = PLAT_HatDirection(stick->hat);
    for (int i = 0; i < kJoyButtons; ++i)
        joy->buttons[i] = (stick->buttons >> i) & 1 ? kKeyDown : 0;
    return DI_OK;
}

DIResult get_objects(DIDevice* device, DIJoyObjects* objects)
{
    ScriptedJoystick* stick = stick_of(device);
    if (!stick)
        return DIERR_GENERIC;
    *objects = stick->objects;
    return DI_OK;
}

DIResult get_caps(DIDevice* device, DIDevCaps* caps)
{
    ScriptedJoystick* stick = stick_of(device);
    // A keyboard or mouse has no stick, so it answers DI_OK with no force feedback.
    caps->forceFeedback = stick && stick->forceFeedback;
    return DI_OK;
}

DIResult set_axis_range(DIDevice* device, DIAxis axis, int32_t minimum, int32_t maximum)
{
    // Equal ends are accepted and pin the axis to one value; reversed ends leave the old range in
    // place.
    if (device->kind != DIDeviceKind::Joystick || axis < 0 || axis >= kDIAxisCount || minimum > maximum)
        return DIERR_GENERIC;
    device->axes[axis].minimum = minimum;
    device->axes[axis].maximum = maximum;
    return DI_OK;
}

DIResult set_dead_zone(DIDevice* device, DIAxis axis, int32_t deadZone)
{
    if (device->kind != DIDeviceKind::Joystick || axis < 0 || axis >= kDIAxisCount || deadZone < 0
        || deadZone > 10000)
        return DIERR_GENERIC;
    device->axes[axis].deadZone = deadZone;
    return DI_OK;
}

DIResult set_autocenter(DIDevice* device, bool on)
{
    ScriptedJoystick* stick = stick_of(device);
    if (!stick || !stick->forceFeedback)
        return DIERR_UNSUPPORTED;
    state.calls.push_back(on ? "autocenter on" : "autocenter off");
    return DI_OK;
}

bool has_effect(DIDevice* device, DIEffectType type)
{
    ScriptedJoystick* stick = stick_of(device);
    if (!stick || !stick->forceFeedback)
        return false;
    // The two effect switches are true by default and count just when forceFeedback is on.
    return type == DIEffectType::ConstantForce ? stick->constantForce : stick->periodic;
}

DIResult create_effect(DIDevice* device, const DIEffect* effect, DIEffectObject** object)
{
    *object = nullptr;
    if (!has_effect(device, effect->type))
        return DIERR_UNSUPPORTED;
    // A copy is stored, so the caller's effect may change or go away afterwards.
    state.effects.push_back({*effect, false, 0, 0});
    *object = new DIEffectObject {state.effects.size() - 1};
    return DI_OK;
}

DIResult start_effect(DIEffectObject* object, uint32_t)
{
    // The iteration count is not kept. The at() call throws if the list was reset while this
    // handle was still held.
    ++state.effects.at(object->index).starts;
    return DI_OK;
}

DIResult set_effect_parameters(DIEffectObject* object, const DIEffect* effect, uint32_t flags)
{
    ScriptedEffect& made = state.effects.at(object->index);
    // Only the flagged parts are copied: duration, gain and axes keep their created values. The
    // update is counted even when no flag matches.
    if (flags & DIEP_DIRECTION)
        std::memcpy(made.effect.direction, effect->direction, sizeof made.effect.direction);
    if (flags & DIEP_TYPESPECIFICPARAMS) {
        made.effect.magnitude = effect->magnitude;
        made.effect.periodUs = effect->periodUs;
    }
    ++made.updates;
    return DI_OK;
}

void release_effect(DIEffectObject* object)
{
    if (!object)
        return;
    // The entry is marked and kept, so later effects keep their indexes and a test can still look
    // at it.
    state.effects.at(object->index).released = true;
    delete object;
}

uint32_t joy_get_num_devs()
{
    return state.winmmDevices;
}

bool joy_get_pos(uint32_t id, JoyInfo* info)
{
    // The arrays hold two entries, ids 0 and 1; winmmDevices is not consulted here.
    if (id > 1 || !state.winmmPresent[id])
        return false;
    *info = state.winmmPositions[id];
    return true;
}
} // namespace

ScriptedDInputState& scripted_dinput()
{
    return state;
}

void scripted_dinput_reset()
{
    // Also switches available off again. Effect handles made earlier must not be used afterwards,
    // as their records are gone.
    state = ScriptedDInputState {};
}

void scripted_dinput_hold(int dik, bool held)
{
    if (dik >= 0 && dik < kDikCount)
        state.keys[dik] = held ? kKeyDown : 0;
}

// The entries are matched by position. Neighbours such as acquire, unacquire and poll share one
// type, so swapping them would still compile.
const PlatformDInput kScriptedDInput = {
    create,
    release,
    create_device,
    release_device,
    enum_joysticks,
    is_attached,
    set_cooperative_level,
    acquire,
    unacquire,
    poll,
    get_keyboard_state,
    get_mouse_state,
    get_joystick_state,
    get_objects,
    get_caps,
    set_axis_range,
    set_dead_zone,
    set_autocenter,
    has_effect,
    create_effect,
    start_effect,
    set_effect_parameters,
    release_effect,
    joy_get_num_devs,
    joy_get_pos,
};

const PlatformDInput* gDInput = &kScriptedDInput;
