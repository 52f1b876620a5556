/*
 * Serves the PlatformDInput table from SDL2. An event watch installed by create gathers keys,
 * mouse movement, buttons and focus in one shared EventState; polling the keyboard or mouse pumps
 * events, and their state reads hand out what has gathered. Joysticks bypass that state and are
 * queried from SDL itself, through the game controller interface when SDL knows the layout. A
 * focus loss marks the acquired keyboard and mouse as lost; the next read reports it, and the
 * caller has to acquire them again once the focus is back. Effects run on a haptic device, or as
 * plain rumble where the stick has none.
 */
#include "platform/dinput/sdl_dinput.h"

#include <array>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/os/cp1252.h"
#include "platform/os/frame_map.h"
#include "platform/os/sdl_window.h"

struct DInput {
    // The flags that create managed to start, so that release quits exactly those; SDL counts the
    // users of each subsystem.
    Uint32 subsystems;
};

struct DIDevice {
    DIDeviceKind kind;
    bool acquired;
    // Set by lose_focus, cleared by check_read or by a new acquire.
    bool lost; // the focus went away while acquired: the next read reports it
    PlatWindow window;
    // Read when the device is acquired, so a change on an acquired mouse waits for the next
    // acquire.
    uint32_t level;
    // Closed separately when controller is null; otherwise it belongs to the controller and goes
    // with it.
    SDL_Joystick* joystick;
    SDL_GameController* controller; // a game pad with a known layout; its joystick is the one above
    SDL_Haptic* haptic;
    bool rumble; // no haptic device, but the stick can rumble
    // For a game pad these are SDL_GameControllerAxis values, for a plain stick raw axis numbers;
    // get_joystick_state picks the matching call by testing controller.
    int axisIndex[kDIAxisCount]; // SDL axis of each game axis, -1 for none
    DIAxisSetting axes[kDIAxisCount];
};

struct DIEffectObject {
    // Borrowed, and read again on release, so effects have to be released before their device.
    DIDevice* device;
    int id; // haptic effect, -1 for a rumble
    // The full current parameters: a partial update changes this copy and the SDL effect is
    // rebuilt from it.
    DIEffect effect;
};

namespace {
// Kept from the events as they arrive, so that a read sees the state after the last pump. The watch
// that keeps it only records: the mouse mode changes on the game's own calls.
struct EventState {
    uint8_t keys[kDikCount];
    uint8_t pressed[kDikCount]; // went down since the last keyboard read: a tap between reads counts
    int32_t dx, dy; // window pixels since the last mouse read
    uint8_t buttons; // bit 0 left, 1 right, 2 middle, 3 fourth, 4 fifth
    bool focused = true; // the window comes up with the focus
    // A wish, not the current mode: apply_relative_mode combines it with the focus.
    bool relativeWanted; // an exclusive mouse is acquired
    PlatMotionScaler scaler;
};
EventState events;
// Both are cleared when their device is released, so lose_focus does not touch a deleted one.
DIDevice* mouseDevice = nullptr; // the acquired-state holders that a focus loss reaches
DIDevice* keyboardDevice = nullptr;

struct ScancodeDik {
    SDL_Scancode scancode;
    uint8_t dik;
};

// Two scancodes share code 43, the backslash key and its non-US counterpart. No entry uses code 0,
// which stands for "no key" in the lookup.
constexpr ScancodeDik kScancodes[] = {
    {SDL_SCANCODE_ESCAPE, 1},
    {SDL_SCANCODE_1, 2},
    {SDL_SCANCODE_2, 3},
    {SDL_SCANCODE_3, 4},
    {SDL_SCANCODE_4, 5},
    {SDL_SCANCODE_5, 6},
    {SDL_SCANCODE_6, 7},
    {SDL_SCANCODE_7, 8},
    {SDL_SCANCODE_8, 9},
    {SDL_SCANCODE_9, 10},
    {SDL_SCANCODE_0, 11},
    {SDL_SCANCODE_MINUS, 12},
    {SDL_SCANCODE_EQUALS, 13},
    {SDL_SCANCODE_BACKSPACE, 14},
    {SDL_SCANCODE_TAB, 15},
    {SDL_SCANCODE_Q, 16},
    {SDL_SCANCODE_W, 17},
    {SDL_SCANCODE_E, 18},
    {SDL_SCANCODE_R, 19},
    {SDL_SCANCODE_T, 20},
    {SDL_SCANCODE_Y, 21},
    {SDL_SCANCODE_U, 22},
    {SDL_SCANCODE_I, 23},
    {SDL_SCANCODE_O, 24},
    {SDL_SCANCODE_P, 25},
    {SDL_SCANCODE_LEFTBRACKET, 26},
    {SDL_SCANCODE_RIGHTBRACKET, 27},
    {SDL_SCANCODE_RETURN, 28},
    {SDL_SCANCODE_LCTRL, 29},
    {SDL_SCANCODE_A, 30},
    {SDL_SCANCODE_S, 31},
    {SDL_SCANCODE_D, 32},
    {SDL_SCANCODE_F, 33},
    {SDL_SCANCODE_G, 34},
    {SDL_SCANCODE_H, 35},
    {SDL_SCANCODE_J, 36},
    {SDL_SCANCODE_K, 37},
    {SDL_SCANCODE_L, 38},
    {SDL_SCANCODE_SEMICOLON, 39},
    {SDL_SCANCODE_APOSTROPHE, 40},
    {SDL_SCANCODE_GRAVE, 41},
    {SDL_SCANCODE_LSHIFT, 42},
    {SDL_SCANCODE_BACKSLASH, 43},
    {SDL_SCANCODE_NONUSHASH, 43},
    {SDL_SCANCODE_Z, 44},
    {SDL_SCANCODE_X, 45},
    {SDL_SCANCODE_C, 46},
    {SDL_SCANCODE_V, 47},
    {SDL_SCANCODE_B, 48},
    {SDL_SCANCODE_N, 49},
    {SDL_SCANCODE_M, 50},
    {SDL_SCANCODE_COMMA, 51},
    {SDL_SCANCODE_PERIOD, 52},
    {SDL_SCANCODE_SLASH, 53},
    {SDL_SCANCODE_RSHIFT, 54},
    {SDL_SCANCODE_KP_MULTIPLY, 55},
    {SDL_SCANCODE_LALT, 56},
    {SDL_SCANCODE_SPACE, 57},
    {SDL_SCANCODE_CAPSLOCK, 58},
    {SDL_SCANCODE_F1, 59},
    {SDL_SCANCODE_F2, 60},
    {SDL_SCANCODE_F3, 61},
    {SDL_SCANCODE_F4, 62},
    {SDL_SCANCODE_F5, 63},
    {SDL_SCANCODE_F6, 64},
    {SDL_SCANCODE_F7, 65},
    {SDL_SCANCODE_F8, 66},
    {SDL_SCANCODE_F9, 67},
    {SDL_SCANCODE_F10, 68},
    {SDL_SCANCODE_NUMLOCKCLEAR, 69},
    {SDL_SCANCODE_SCROLLLOCK, 70},
    {SDL_SCANCODE_KP_7, 71},
    {SDL_SCANCODE_KP_8, 72},
    {SDL_SCANCODE_KP_9, 73},
    {SDL_SCANCODE_KP_MINUS, 74},
    {SDL_SCANCODE_KP_4, 75},
    {SDL_SCANCODE_KP_5, 76},
    {SDL_SCANCODE_KP_6, 77},
    {SDL_SCANCODE_KP_PLUS, 78},
    {SDL_SCANCODE_KP_1, 79},
    {SDL_SCANCODE_KP_2, 80},
    {SDL_SCANCODE_KP_3, 81},
    {SDL_SCANCODE_KP_0, 82},
    {SDL_SCANCODE_KP_PERIOD, 83},
    {SDL_SCANCODE_NONUSBACKSLASH, 86},
    {SDL_SCANCODE_F11, 87},
    {SDL_SCANCODE_F12, 88},
    {SDL_SCANCODE_F13, 100},
    {SDL_SCANCODE_F14, 101},
    {SDL_SCANCODE_F15, 102},
    {SDL_SCANCODE_KP_ENTER, 156},
    {SDL_SCANCODE_RCTRL, 157},
    {SDL_SCANCODE_KP_DIVIDE, 181},
    {SDL_SCANCODE_PRINTSCREEN, 183},
    {SDL_SCANCODE_RALT, 184},
    {SDL_SCANCODE_PAUSE, 197},
    {SDL_SCANCODE_HOME, 199},
    {SDL_SCANCODE_UP, 200},
    {SDL_SCANCODE_PAGEUP, 201},
    {SDL_SCANCODE_LEFT, 203},
    {SDL_SCANCODE_RIGHT, 205},
    {SDL_SCANCODE_END, 207},
    {SDL_SCANCODE_DOWN, 208},
    {SDL_SCANCODE_PAGEDOWN, 209},
    {SDL_SCANCODE_INSERT, 210},
    {SDL_SCANCODE_DELETE, 211},
    {SDL_SCANCODE_LGUI, 219},
    {SDL_SCANCODE_RGUI, 220},
    {SDL_SCANCODE_APPLICATION, 221},
};

// Turns the pair list into an array indexed by scancode while compiling, so an event needs one
// lookup instead of a search. Scancodes missing from the list stay 0.
constexpr std::array<uint8_t, SDL_NUM_SCANCODES> build_dik_table()
{
    std::array<uint8_t, SDL_NUM_SCANCODES> table {};
    for (const ScancodeDik& entry : kScancodes)
        table[entry.scancode] = entry.dik;
    return table;
}
constexpr auto kDikOfScancode = build_dik_table();

// SDL numbers the middle button before the right one, while the game wants right as bit 1 and
// middle as bit 2, so subtracting one would swap them. Other buttons give -1 and are ignored.
int button_bit(Uint8 button)
{
    switch (button) {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    case SDL_BUTTON_X1:
        return 3;
    case SDL_BUTTON_X2:
        return 4;
    default:
        return -1;
    }
}

void apply_relative_mode()
{
    // Relative mode hides and holds the cursor, so it needs both an exclusive acquired mouse and
    // the focus. The comparison skips the SDL call when the mode is already right.
    bool on = events.relativeWanted && events.focused;
    if ((SDL_GetRelativeMouseMode() == SDL_TRUE) != on)
        SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE); // unsupported by a driver: absolute motion
}

// Forgets all held input, because a key released while another window has the focus might
// otherwise read as held. The mouse mode is left alone here, since this runs inside the event
// watch; check_read changes it on the next mouse read.
void lose_focus()
{
    events.focused = false;
    std::memset(events.keys, 0, sizeof events.keys);
    std::memset(events.pressed, 0, sizeof events.pressed);
    events.buttons = 0;
    events.dx = events.dy = 0;
    for (DIDevice* device : {mouseDevice, keyboardDevice})
        if (device && device->acquired)
            device->lost = true;
}

// SDL calls this as events are added to its queue. Nothing is taken out, so the window's own event
// handling still sees each event; SDL ignores the value a watch returns.
int on_event(void*, SDL_Event* event)
{
    switch (event->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        int dik = PLAT_DikOfScancode(event->key.keysym.scancode);
        if (dik) {
            events.keys[dik] = event->type == SDL_KEYDOWN ? kKeyDown : 0;
            // A release ORs in 0 and so leaves the mark of the press. Down and up between two
            // reads give keys 0 and pressed 0x80: the next read shows 0x80, the one after it 0.
            events.pressed[dik] |= events.keys[dik];
        }
        break;
    }
    case SDL_MOUSEMOTION:
        // SDL also makes mouse motion out of touches; that motion is left out.
        if (event->motion.which != SDL_TOUCH_MOUSEID) {
            events.dx += event->motion.xrel;
            events.dy += event->motion.yrel;
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        int bit = button_bit(event->button.button);
        if (bit >= 0) {
            if (event->type == SDL_MOUSEBUTTONDOWN)
                events.buttons |= static_cast<uint8_t>(1u << bit);
            else
                events.buttons &= static_cast<uint8_t>(~(1u << bit));
        }
        break;
    }
    case SDL_WINDOWEVENT:
        if (event->window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            lose_focus();
        } else if (event->window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            events.focused = true; // the game acquires its devices again on the activation
        }
        break;
    default:
        break;
    }
    return 1;
}

DIResult create(DInput** input)
{
    *input = nullptr;
    // SDL starts the joystick and event subsystems along with the game controller one.
    Uint32 subsystems = SDL_INIT_GAMECONTROLLER | SDL_INIT_HAPTIC;
    if (SDL_InitSubSystem(subsystems) != 0) {
        subsystems = SDL_INIT_GAMECONTROLLER; // no haptic support: joysticks without force feedback
        if (SDL_InitSubSystem(subsystems) != 0)
            return DIERR_GENERIC;
    }
    // Cleared before the watch goes in, so no keys or movement from an earlier input object
    // remain.
    events = EventState {};
    SDL_AddEventWatch(on_event, nullptr);
    *input = new DInput {subsystems};
    return DI_OK;
}

void release(DInput* input)
{
    if (!input)
        return;
    // The watch goes first so that no event reaches the state during the teardown; the cursor is
    // then freed before the subsystems quit.
    SDL_DelEventWatch(on_event, nullptr);
    events.relativeWanted = false;
    apply_relative_mode();
    SDL_QuitSubSystem(input->subsystems);
    delete input;
}

// Gives an SDL device index, which can shift when sticks are plugged in or out, so use it at once
// and do not store it. Sticks of the same model can share a GUID; the first one is taken.
int find_joystick(const uint8_t* guid)
{
    if (!guid)
        return -1;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        SDL_JoystickGUID id = SDL_JoystickGetDeviceGUID(i);
        if (std::memcmp(id.data, guid, kGuidBytes) == 0)
            return i;
    }
    return -1;
}

// The stick's axes: X and Y first, then the throttle (third axis) and the rudder (fourth).
void map_axes(DIDevice* device)
{
    // A stick with two axes gets X and Y, and -1 for Z and RZ. If SDL cannot tell the count it
    // returns a negative number and every axis is -1.
    int count = SDL_JoystickNumAxes(device->joystick);
    for (int axis = 0; axis < kDIAxisCount; ++axis) {
        device->axisIndex[axis] = axis < count ? axis : -1;
        device->axes[axis] = kDefaultAxisSetting;
    }
}

// A game pad: the left stick steers, the right stick's sideways axis is the rudder; its triggers rest
// at one end, so none of them serves as a throttle lever.
void map_controller_axes(DIDevice* device)
{
    // In the order of DIAxis: X, Y, Z, RZ. The -1 makes get_objects report no throttle.
    const int axes[kDIAxisCount]
        = {SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY, -1, SDL_CONTROLLER_AXIS_RIGHTX};
    for (int axis = 0; axis < kDIAxisCount; ++axis) {
        device->axisIndex[axis] = axes[axis];
        device->axes[axis] = kDefaultAxisSetting;
    }
}

bool open_stick(DIDevice* device, int index)
{
    if (index < 0)
        return false;
    // The controller interface is tried first because it gives the same button and axis layout for
    // every known pad. If it cannot be opened, the device is used as a plain joystick.
    if (SDL_IsGameController(index) == SDL_TRUE) {
        device->controller = SDL_GameControllerOpen(index);
        device->joystick = device->controller ? SDL_GameControllerGetJoystick(device->controller) : nullptr;
        if (device->joystick) {
            map_controller_axes(device);
            return true;
        }
        if (device->controller)
            SDL_GameControllerClose(device->controller);
        // The rest of the code takes a non-null controller to mean a pad, so it has to be null
        // before the fallback.
        device->controller = nullptr;
    }
    device->joystick = SDL_JoystickOpen(index);
    if (device->joystick)
        map_axes(device);
    return device->joystick != nullptr;
}

// Buttons 1..10 of a game pad, and its cross as the hat.
constexpr SDL_GameControllerButton kPadButtons[]
    = {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_Y,
        SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_BUTTON_BACK,
        SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_LEFTSTICK, SDL_CONTROLLER_BUTTON_RIGHTSTICK};

// Builds the same bits a real hat gives, so PLAT_HatDirection serves both. Up and right make 1 | 2
// = 3 and read as 4500; opposite directions together, such as up and down, match no case there and
// read as centred.
uint8_t pad_cross(SDL_GameController* controller)
{
    uint8_t bits = 0;
    if (SDL_GameControllerGetButton(controller, SDL_CONTROLLER_BUTTON_DPAD_UP))
        bits |= SDL_HAT_UP;
    if (SDL_GameControllerGetButton(controller, SDL_CONTROLLER_BUTTON_DPAD_RIGHT))
        bits |= SDL_HAT_RIGHT;
    if (SDL_GameControllerGetButton(controller, SDL_CONTROLLER_BUTTON_DPAD_DOWN))
        bits |= SDL_HAT_DOWN;
    if (SDL_GameControllerGetButton(controller, SDL_CONTROLLER_BUTTON_DPAD_LEFT))
        bits |= SDL_HAT_LEFT;
    return bits;
}

DIResult create_device(DInput*, DIDeviceKind kind, const uint8_t* guid, DIDevice** device)
{
    *device = nullptr;
    // The empty braces matter: they leave the handles null and the device unacquired, which
    // release_device and the checks below count on.
    auto* made = new DIDevice {};
    made->kind = kind;
    if (kind == DIDeviceKind::Joystick) {
        if (!open_stick(made, find_joystick(guid))) {
            delete made;
            return DIERR_GENERIC;
        }
        // Opening can fail and leave haptic null; rumble is then tried. At most one of the two is
        // set, and the effect functions choose their path by it.
        if (SDL_JoystickIsHaptic(made->joystick) == SDL_TRUE)
            made->haptic = SDL_HapticOpenFromJoystick(made->joystick);
        made->rumble = !made->haptic && SDL_JoystickHasRumble(made->joystick) == SDL_TRUE;
    } else if (kind == DIDeviceKind::Mouse) {
        mouseDevice = made;
    } else {
        keyboardDevice = made;
    }
    *device = made;
    return DI_OK;
}

void release_device(DIDevice* device)
{
    if (!device)
        return;
    if (device == mouseDevice) {
        // The wish is dropped first so that apply_relative_mode gives the cursor back even when
        // the mouse is released while still acquired.
        events.relativeWanted = false;
        apply_relative_mode();
        mouseDevice = nullptr;
    }
    if (device == keyboardDevice)
        keyboardDevice = nullptr;
    // The haptic device was opened from the joystick, so it is closed before it.
    if (device->haptic)
        SDL_HapticClose(device->haptic);
    if (device->controller)
        SDL_GameControllerClose(device->controller); // with its joystick
    else if (device->joystick)
        SDL_JoystickClose(device->joystick);
    delete device;
}

void enum_joysticks(DInput*, DIJoystickCallback callback, void* context)
{
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        SDL_JoystickGUID id = SDL_JoystickGetDeviceGUID(i);
        const char* name = SDL_JoystickNameForIndex(i);
        // SDL may have no name for a stick; the callback then gets an empty string. The converted
        // text and the GUID live for this one pass, so the callback must copy what it wants to
        // keep.
        const std::string shown = PLAT_Utf8ToCp1252(name ? name : "");
        if (!callback(id.data, shown.c_str(), context))
            return;
    }
}

bool is_attached(DInput*, const uint8_t guid[kGuidBytes])
{
    return find_joystick(guid) >= 0;
}

DIResult set_cooperative_level(DIDevice* device, PlatWindow window, uint32_t flags)
{
    // The window is used later to scale mouse movement, so a mouse needs this call before its
    // movement can be related to a window size.
    device->window = window;
    device->level = flags;
    return DI_OK;
}

DIResult acquire(DIDevice* device)
{
    // Joysticks do not depend on the focus, just on being plugged in.
    if (device->kind == DIDeviceKind::Joystick) {
        if (!SDL_JoystickGetAttached(device->joystick))
            return DIERR_INPUTLOST;
        device->acquired = true;
        return DI_OK;
    }
    if (!events.focused)
        return DIERR_NOTACQUIRED; // foreground devices wait for the focus
    device->acquired = true;
    // A loss not yet reported is dropped here: after a focus loss and return, acquiring before the
    // next read hides it.
    device->lost = false;
    if (device->kind == DIDeviceKind::Mouse) {
        // Movement from before the acquisition would show as a jump on the first read. Held
        // buttons are kept.
        events.dx = events.dy = 0;
        events.scaler = {};
        // Level 5 (exclusive, foreground) has bit 1 set and asks for relative mode; level 6
        // (non-exclusive, foreground) does not.
        events.relativeWanted = (device->level & DISCL_EXCLUSIVE) != 0;
        apply_relative_mode();
    }
    return DI_OK;
}

DIResult unacquire(DIDevice* device)
{
    device->acquired = false;
    if (device->kind == DIDeviceKind::Mouse) {
        // Gives the cursor back to the desktop at once, not at the next event.
        events.relativeWanted = false;
        apply_relative_mode();
    }
    return DI_OK;
}

DIResult poll(DIDevice* device)
{
    if (device->kind == DIDeviceKind::Joystick) {
        if (!SDL_JoystickGetAttached(device->joystick))
            return DIERR_INPUTLOST;
        if (!device->acquired)
            return DIERR_NOTACQUIRED;
        // Refreshes the values that get_joystick_state then queries.
        SDL_JoystickUpdate();
        return DI_OK;
    }
    if (!device->acquired)
        return DIERR_NOTACQUIRED;
    // on_event runs during this call, so the state read that follows sees everything up to now. A
    // focus loss noticed here does not change the answer: the device still counts as acquired, and
    // the loss comes out at the read.
    SDL_PumpEvents();
    return DI_NOEFFECT;
}

// A read of a device whose focus went away answers the loss once and leaves it unacquired.
DIResult check_read(DIDevice* device)
{
    // After a focus loss the first read answers DIERR_INPUTLOST, later ones DIERR_NOTACQUIRED,
    // until acquire succeeds again.
    if (device->lost) {
        device->lost = false;
        device->acquired = false;
        if (device == mouseDevice) {
            // The watch leaves the mouse mode alone, so the wish for relative mode is withdrawn
            // here; otherwise it would outlive the acquisition.
            events.relativeWanted = false;
            apply_relative_mode();
        }
        return DIERR_INPUTLOST;
    }
    return device->acquired ? DI_OK : DIERR_NOTACQUIRED;
}

DIResult get_keyboard_state(DIDevice* device, uint8_t keys[kDikCount])
{
    DIResult result = check_read(device);
    if (result != DI_OK)
        return result;
    // A key pressed and let go again since the last read reads as down once.
    for (int dik = 0; dik < kDikCount; ++dik)
        keys[dik] = events.keys[dik] | events.pressed[dik];
    // Cleared after a successful read; a read that failed above leaves the taps waiting.
    std::memset(events.pressed, 0, sizeof events.pressed);
    return result;
}

// Gives 0 by 0 when the device has no SDL window, so the outputs are set in every case.
void window_size(const DIDevice* device, int32_t* width, int32_t* height)
{
    *width = *height = 0;
    SDL_Window* window = PLAT_SdlWindow(device->window);
    int w = 0, h = 0;
    if (window)
        SDL_GetWindowSize(window, &w, &h);
    *width = w;
    *height = h;
}

DIResult get_mouse_state(DIDevice* device, DIMouseState* mouse)
{
    DIResult result = check_read(device);
    if (result != DI_OK)
        return result;
    int32_t width, height;
    window_size(device, &width, &height);
    *mouse = {events.dx, events.dy, {}};
    // Turns window pixels into pixels of the shown frame, in place. The scaler is kept in events
    // and handed in again at each read; acquire resets it.
    PLAT_ScaleMotion(&events.scaler, width, height, &mouse->dx, &mouse->dy);
    events.dx = events.dy = 0;
    for (int i = 0; i < kMouseButtons; ++i)
        mouse->buttons[i] = (events.buttons >> i) & 1 ? kKeyDown : 0;
    return DI_OK;
}

DIResult get_joystick_state(DIDevice* device, DIJoyState* joy)
{
    if (!SDL_JoystickGetAttached(device->joystick))
        return DIERR_INPUTLOST;
    if (!device->acquired)
        return DIERR_NOTACQUIRED;
    *joy = {};
    for (int axis = 0; axis < kDIAxisCount; ++axis) {
        int index = device->axisIndex[axis];
        // An axis the stick lacks keeps raw 0 and so reads as the centre of its range.
        Sint16 raw = 0;
        if (index >= 0)
            raw = device->controller
                ? SDL_GameControllerGetAxis(device->controller, static_cast<SDL_GameControllerAxis>(index))
                : SDL_JoystickGetAxis(device->joystick, index);
        // With range -1000..1000 and dead zone 1000 (a tenth), the zone is 3276 raw steps and
        // 29491 remain. Raw 16384 lies 13108 beyond the zone and reads 444; raw 3000 reads 0.
        joy->axes[axis] = PLAT_ScaleAxis(raw, device->axes[axis]);
    }
    if (device->controller) {
        joy->pov = PLAT_HatDirection(pad_cross(device->controller));
        // A pad fills the first ten buttons; the others stay 0 from the clearing above.
        for (size_t i = 0; i < std::size(kPadButtons); ++i)
            joy->buttons[i] = SDL_GameControllerGetButton(device->controller, kPadButtons[i]) ? kKeyDown : 0;
        return DI_OK;
    }
    joy->pov = SDL_JoystickNumHats(device->joystick) > 0
        ? PLAT_HatDirection(SDL_JoystickGetHat(device->joystick, 0))
        : 0xFFFFFFFF;
    int buttons = SDL_JoystickNumButtons(device->joystick);
    // Limited on both sides: buttons past the 32nd are dropped, and those the stick lacks stay 0.
    for (int i = 0; i < kJoyButtons && i < buttons; ++i)
        joy->buttons[i] = SDL_JoystickGetButton(device->joystick, i) ? kKeyDown : 0;
    return DI_OK;
}

DIResult get_objects(DIDevice* device, DIJoyObjects* objects)
{
    if (!device->joystick)
        return DIERR_GENERIC;
    // Follows the axis mapping, so a game pad answers no throttle, a rudder and a hat.
    objects->z = device->axisIndex[DIAXIS_Z] >= 0;
    objects->rz = device->axisIndex[DIAXIS_RZ] >= 0;
    objects->pov = device->controller || SDL_JoystickNumHats(device->joystick) > 0;
    return DI_OK;
}

DIResult get_caps(DIDevice* device, DIDevCaps* caps)
{
    // Rumble counts as force feedback, so a caller that checks this goes on to create effects,
    // which start_effect then plays as rumble.
    caps->forceFeedback = device->haptic || device->rumble;
    return DI_OK;
}

DIResult set_axis_range(DIDevice* device, DIAxis axis, int32_t minimum, int32_t maximum)
{
    // Takes the same limits as the scripted back end, so both refuse the same calls. A new range
    // applies from the next read.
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
    // The handle is tested first because a stick with rumble alone has none to query.
    if (!device->haptic || !(SDL_HapticQuery(device->haptic) & SDL_HAPTIC_AUTOCENTER))
        return DIERR_UNSUPPORTED;
    // SDL takes the centring strength as 0 to 100.
    return SDL_HapticSetAutocenter(device->haptic, on ? 100 : 0) == 0 ? DI_OK : DIERR_GENERIC;
}

// The first periodic wave the device offers, 0 for none.
Uint16 periodic_wave(SDL_Haptic* haptic)
{
    // Tried in the order of the list, so a device offering both sine and triangle plays sine.
    unsigned int offered = SDL_HapticQuery(haptic);
    for (unsigned int wave :
        {SDL_HAPTIC_SINE, SDL_HAPTIC_TRIANGLE, SDL_HAPTIC_SAWTOOTHUP, SDL_HAPTIC_SAWTOOTHDOWN})
        if (offered & wave)
            return static_cast<Uint16>(wave);
    return 0;
}

bool has_effect(DIDevice* device, DIEffectType type)
{
    // Both effect types are accepted, since a rumble uses just the strength and the time of an
    // effect.
    if (device->rumble)
        return true;
    if (!device->haptic)
        return false;
    if (type == DIEffectType::ConstantForce)
        return (SDL_HapticQuery(device->haptic) & SDL_HAPTIC_CONSTANT) != 0;
    return periodic_wave(device->haptic) != 0;
}

// Scales magnitude and gain, each out of 10000, to SDL's 0..32767. Magnitude 5000 with gain 8000
// gives 16383, then 13106. The 64-bit product and the limits keep oversized values from wrapping
// in the 16-bit result.
Sint16 level_of(const DIEffect& effect)
{
    int64_t level = static_cast<int64_t>(effect.magnitude) * 32767 / 10000 * effect.gain / 10000;
    return static_cast<Sint16>(level < -32767 ? -32767 : level > 32767 ? 32767 : level);
}

Uint32 length_of(uint32_t us)
{
    // Endless has to be tested before dividing: 0xFFFFFFFF / 1000 would be an ordinary length of
    // about 72 minutes. Lengths under a millisecond become 0.
    return us == kInfiniteDuration ? SDL_HAPTIC_INFINITY : us / 1000;
}

SDL_HapticDirection direction_of(const DIEffect& effect)
{
    SDL_HapticDirection direction = {};
    if (effect.flags & DIEFF_POLAR) {
        direction.type = SDL_HAPTIC_POLAR;
        // SDL also counts polar directions in hundredths of a degree, so the value passes
        // unconverted.
        direction.dir[0] = effect.direction[0];
    } else if (effect.axisCount >= 2) {
        direction.type = SDL_HAPTIC_CARTESIAN;
        direction.dir[0] = effect.direction[0];
        direction.dir[1] = effect.direction[1];
    } else {
        direction.type = SDL_HAPTIC_CARTESIAN;
        // An effect on one axis gets a unit vector along it, (0, 1) for DIAXIS_Y and (1, 0)
        // otherwise; its direction field is not read.
        bool vertical = effect.axes[0] == DIAXIS_Y;
        direction.dir[0] = vertical ? 0 : 1;
        direction.dir[1] = vertical ? 1 : 0;
    }
    return direction;
}

// SDL_HapticEffect is a union, so just the member that belongs to the type is filled in. A
// periodic effect needs a device that offers a wave; create_effect makes sure of that through
// has_effect.
SDL_HapticEffect haptic_effect(SDL_Haptic* haptic, const DIEffect& effect)
{
    SDL_HapticEffect made = {};
    if (effect.type == DIEffectType::ConstantForce) {
        made.constant.type = SDL_HAPTIC_CONSTANT;
        made.constant.direction = direction_of(effect);
        made.constant.length = length_of(effect.durationUs);
        made.constant.level = level_of(effect);
    } else {
        made.periodic.type = periodic_wave(haptic);
        made.periodic.direction = direction_of(effect);
        made.periodic.length = length_of(effect.durationUs);
        // SDL wants milliseconds: a period of 40000 microseconds becomes 40.
        made.periodic.period = static_cast<Uint16>(effect.periodUs / 1000);
        made.periodic.magnitude = level_of(effect);
        made.periodic.fade_length = static_cast<Uint16>(effect.fadeTimeUs / 1000);
        made.periodic.fade_level = 0;
    }
    return made;
}

DIResult create_effect(DIDevice* device, const DIEffect* effect, DIEffectObject** object)
{
    *object = nullptr;
    if (!has_effect(device, effect->type))
        return DIERR_UNSUPPORTED;
    // Stays -1 for a rumble, where nothing is sent to the device until start_effect.
    int id = -1;
    if (device->haptic) {
        SDL_HapticEffect made = haptic_effect(device->haptic, *effect);
        id = SDL_HapticNewEffect(device->haptic, &made);
        // Can happen for an offered type too, as a device has room for a limited number of
        // effects. *object is then still null.
        if (id < 0)
            return DIERR_GENERIC;
    }
    *object = new DIEffectObject {device, id, *effect};
    return DI_OK;
}

DIResult start_effect(DIEffectObject* object, uint32_t iterations)
{
    DIDevice* device = object->device;
    if (device->haptic)
        return SDL_HapticRunEffect(device->haptic, object->id, iterations) == 0 ? DI_OK : DIERR_GENERIC;
    // A rumble has no direction and no endless length: both motors at the effect's level, for its time
    // (an endless one for the longest a rumble lasts).
    Uint16 level = static_cast<Uint16>(level_of(object->effect) * 2);
    // The level above is at most 32767 * 2 = 65534, which fits the 16-bit motor strength. SDL lets
    // a new rumble replace the running one, so effects on a rumble stick do not mix. The iteration
    // count plays no part here.
    Uint32 ms = object->effect.durationUs == kInfiniteDuration ? 0xFFFF : object->effect.durationUs / 1000;
    return SDL_JoystickRumble(device->joystick, level, level, ms) == 0 ? DI_OK : DIERR_GENERIC;
}

DIResult set_effect_parameters(DIEffectObject* object, const DIEffect* effect, uint32_t flags)
{
    // Only the flagged parts change; duration, gain and fade stay as created.
    if (flags & DIEP_DIRECTION)
        std::memcpy(object->effect.direction, effect->direction, sizeof object->effect.direction);
    if (flags & DIEP_TYPESPECIFICPARAMS) {
        object->effect.magnitude = effect->magnitude;
        object->effect.periodUs = effect->periodUs;
    }
    DIDevice* device = object->device;
    // A rumble just keeps the new values; they are felt from the next start_effect.
    if (!device->haptic)
        return DI_OK;
    // SDL takes a whole effect, not single fields, so it is built anew from the stored copy.
    SDL_HapticEffect made = haptic_effect(device->haptic, object->effect);
    return SDL_HapticUpdateEffect(device->haptic, object->id, &made) == 0 ? DI_OK : DIERR_GENERIC;
}

void release_effect(DIEffectObject* object)
{
    if (!object)
        return;
    // Reads the device, which must still exist. A rumble has nothing on the device to destroy.
    if (object->device->haptic && object->id >= 0)
        SDL_HapticDestroyEffect(object->device->haptic, object->id);
    delete object;
}

// There is no multimedia joystick service here: the device path serves every joystick.
uint32_t joy_get_num_devs()
{
    // With no devices reported, a caller that counts first has no reason to ask for a position;
    // joy_get_pos answers false for any id.
    return 0;
}

bool joy_get_pos(uint32_t, JoyInfo*)
{
    return false;
}
} // namespace

int PLAT_DikOfScancode(int scancode)
{
    // Gives 0, no key, for unknown, negative or too large scancodes, so the event watch can pass
    // on whatever SDL reports.
    return scancode > 0 && scancode < SDL_NUM_SCANCODES ? kDikOfScancode[scancode] : 0;
}

// The entries stand in the member order of PlatformDInput. A new member there needs its entry at
// the same place here and in kScriptedDInput, or a pointer at the end is left null.
const PlatformDInput kSdlDInput = {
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
