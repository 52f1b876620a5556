/*
 * Turns one frame's keys, buttons, mouse, stick, throttle, rudder and hat into the player ship's
 * turn rates, desired speed, sideways glide and view angle. FLY_ControlShip is the frame's entry:
 * it clears gManoeuvring, lets control_player_ship steer and run the held actions, then handles
 * rocket, auto-target and fire. FLY_SteerAxes does the steering for both turning and strafing by
 * moving three rates toward targets. The file-level variables carry ramps, last-sent values and
 * key repeats from frame to frame, so the functions expect to run every frame. Command keys,
 * target stepping, look directions and the crosshair search are separate entries.
 */
#include "flight/ship_control.h"

#include <cmath>
#include <cstdlib>

#include "dialogs/services.h"
#include "engine3d/services.h"
#include "flight/cockpit.h"
#include "flight/flight_input.h"
#include "flight/flight_loop.h"
#include "flight/front_end.h"
#include "flight/targeting.h"
#include "input/services.h"
#include "location/services.h"
#include "script/services.h"
#include "sound/services.h"
#include "system/services.h"
#include "world/services.h"

// Cleared at the start of FLY_ControlShip, set by a steering target above the threshold or by the
// boost, and read at the end of the ship control to stop a fast forward.
int32_t gManoeuvring = 0;
int32_t gZoomHeld = 0;
// The end points of the running zoom ramp. A press sets them to the current angle and its half, a
// release to the angle reached and the normal one.
int32_t gZoomFrom = 0;
int32_t gZoomTo = 0;
int32_t gZoomStart = 0;
// The time of the last frame with the zoom held; the delay before zooming out counts from here.
int32_t gZoomLast = 0;
int32_t gZoomOutSound = 0;
int32_t gZoomLevelShown = 0;
int32_t gZoomLevelStamp = 0;
// The force last sent to the stick, not the last one computed, so slow changes add up until they
// are worth sending.
int32_t gStickForceX = 0;
int32_t gStickForceY = 0;
// How far the boost view has built up, from 0 to kBoostBuildUp: it rises by the frame time while
// the boost runs and falls by it otherwise.
int32_t gBoostTime = 0;
int32_t gBoostBaseAngle = 0;
// The desired speed noted while the time warp is 2, the reference for speed changes at warps above
// 4.
int32_t gWarpDesiredSpeed = 0;
int16_t gLastCommandKey = 0;
int16_t gLastKeypadKey = 0;
// 1 once the rocket button has been seen released, so that one press sends one key;
// gAutoTargetArmed works the same way.
int32_t gRocketArmed = 1;
int32_t gAutoTargetArmed = 1;

namespace {
constexpr int32_t kReplyWanted = 1;
constexpr Fixed kReverseSpeed = -2000;
// A speed key changes the desired speed by an eighteenth of the maximum, so 18 steps lead from
// standstill to full speed.
constexpr int32_t kSpeedSteps = 18;
constexpr int32_t kThrottleReverseBand = 8192;
// Lever values above 8192 and up to 24574 mean standstill. The remaining 65535 - 24574 = 40961
// values cover zero to maximum speed, hence the scale below.
constexpr int32_t kThrottleIdleBand = 24574;
constexpr double kThrottleScale = 2.4413466468103806e-05; // 1 / 40961
constexpr Fixed kStrafeLimit = 0x12C0000; // 300.0
constexpr int32_t kStickForceChange = 3276; // 0.05
constexpr int32_t kZoomLevelRefresh = 5000; // ms
constexpr int32_t kZoomRamp = 1000; // ms
constexpr int32_t kZoomOutDelay = 2000; // ms after the release
constexpr int32_t kSteerThreshold = 6553;
constexpr uint32_t kJoystickDigital = INF_JOYSTICK | INF_DIGITAL;
constexpr uint32_t kJoystickAnalog = INF_JOYSTICK | INF_ANALOG;
constexpr uint32_t kThrottleInUse = INF_THROTTLE_FOUND | INF_THROTTLE_LIVE;
constexpr uint32_t kRudderInUse = INF_RUDDER_FOUND | INF_RUDDER_IN_USE;
constexpr uint32_t kPovInUse = INF_POV_FOUND | INF_POV_IN_USE;
constexpr int16_t kSelectFreightKey = 8;

// The actions that send a key to "Input" while held, in the order they are tried after the speed and
// boost actions; only the first one held acts.
struct ActionKey {
    FlightAction action;
    int16_t key;
};
// The order is the priority: with two of these held, the earlier entry sends its key and the later
// one waits.
constexpr ActionKey kActionKeys[] = {
    {ACTION_TARGET_INFO, 'i'},
    {ACTION_ZORA, 'j'},
    {ACTION_COMM, 'c'},
    {ACTION_MAIN_MENU, 'C'},
    {ACTION_NAV_MAP, 'n'},
    {ACTION_PLAYER_INFO, 'p'},
    {ACTION_SHIP_INFO, 's'},
    {ACTION_GALAXY_MAP, 'N'},
    {ACTION_VIEW_MODE, 'v'},
    {ACTION_OPEN_FREIGHT_BAY, 'o'},
    {ACTION_SELECT_FREIGHT, kSelectFreightKey},
};

// Keypad keys and the look direction each gives.
struct KeypadDirection {
    int16_t key;
    int32_t direction;
    bool once; // with an outer-view camera the held key acts once
};
constexpr KeypadDirection kKeypadDirections[] = {
    {418, 31500, false},
    {419, 0, true},
    {420, 4500, false},
    {422, 27000, true},
    {424, 9000, true},
    {426, 22500, false},
    {427, 18000, true},
    {428, 13500, false},
};

// The look-around targets of each direction.
struct LookTarget {
    int32_t direction;
    // Copied to gLookTargetA and gLookTargetB when there is no outer-view camera.
    int32_t a, b;
};
constexpr LookTarget kLookTargets[] = {
    {0, 0, 15728},
    {4500, -8519, 9830},
    {9000, -16384, 0},
    {13500, -8519, -9830},
    {18000, 0, -13107},
    {22500, 8519, -9830},
    {27000, 16384, 0},
    {31500, 8519, 9830},
};

SAObject* player()
{
    return gObjectBase ? gObjectBase->playerShip : nullptr;
}

uint32_t input_flags()
{
    return gInputBase ? gInputBase->flags : 0;
}

bool held(uint32_t buttons, FlightAction action)
{
    return gSystemBase && (gSystemBase->keyMapping[action] & buttons) != 0;
}

int32_t time_warp()
{
    // 0 without a system base; the callers treat 0 and 1 alike as no warp.
    return gSystemBase ? gSystemBase->timeWarp : 0;
}

// A key of the ship control's own to "Input"; the answer is not read.
void send_key(int16_t key)
{
    FLY_AskFlightScript("Input", key);
    gSkipIdleInput = 1;
}

bool has_equipment(int32_t equipment)
{
    return FLY_AskFlightScript("CheckEquipment", equipment) != 0;
}

void no_equipment(int32_t equipment)
{
    FLY_NotifyFlightScript("NotifyNoEquipment", equipment);
}

void stop_fast_forward()
{
    SE_CallFunction(SLOT_SA, 0, kFlightScriptObject, "StopFastForward", kReplyWanted, 0);
}

int32_t dot(const Fixed a[3], const Fixed* row)
{
    return SYS_FixMul(a[0], row[0]) + SYS_FixMul(a[1], row[1]) + SYS_FixMul(a[2], row[2]);
}

// r moves toward t by at most its step: the fast step when it falls back toward zero.
void ramp(int32_t* r, int32_t t, int32_t normal, int32_t fast)
{
    // A target on the far side of zero counts as falling back too: from 100 toward -50 with steps
    // 10 and 30 the rate goes to 70, and from 10 it goes straight through zero to -20.
    const bool towardZero = (*r > 0 && t < *r) || (*r < 0 && t > *r);
    const int64_t step = towardZero ? fast : normal;
    // Taken in 64 bits, since the difference of two large values of opposite sign does not fit in
    // 32.
    const int64_t d = static_cast<int64_t>(t) - *r;
    *r = static_cast<int32_t>(*r + (d > step ? step : d < -step ? -step : d));
}

// The signed square law of an analog stick axis.
Fixed square_law(int32_t axis, Fixed limit)
{
    // Only one factor loses its sign, so the result keeps the axis's direction. Half deflection
    // (0x8000) gives a quarter of the limit, which makes small movements finer.
    return SYS_FixMul(axis, SYS_FixMul(std::abs(axis), limit));
}

// The mouse's movement as a rate target: five times its 16.16 product a second.
int32_t mouse_target(int32_t rate, Fixed m, int32_t k)
{
    // k is the frame time in 16.16 seconds, so a short frame weighs the same movement more: at 20
    // ms k is 1310 and m counts about 250 times. The caller keeps k above zero.
    return static_cast<int32_t>(rate + static_cast<int64_t>(m) * 5 * 65536 / k);
}

void strafe_drive(SAObject* ship, int16_t key, bool enabled)
{
    const Fixed* rot = ship->inst->rotation;
    const Fixed glide[3] = {ship->glideX, ship->glideY, ship->glideZ};
    // The glide is expressed in the ship's own first two axes, steered there, and turned back
    // below. Its part along the third axis is dropped, so what remains is purely sideways and up
    // or down.
    int32_t sx = dot(glide, rot);
    int32_t sy = dot(glide, rot + 3);
    int32_t sz = 0;
    const int64_t steps = static_cast<int64_t>(std::abs(SA_GetStepX(ship))) + std::abs(SA_GetStepY(ship))
        + std::abs(SA_GetStepZ(ship));
    // The strafe limit follows the ship's turning steps, a hundred times their sum, but is capped
    // at 300.0.
    const Fixed limit = static_cast<Fixed>(steps * 100 > kStrafeLimit ? kStrafeLimit : steps * 100);
    // When not enabled the targets are zero, so the call still has a job: it lets the remaining
    // glide die away. sz only fills the third axis and is discarded.
    FLY_SteerAxes(key, &sy, &sx, &sz, enabled, limit, limit, limit);
    ship->glideX = SYS_FixMul(sx, rot[0]) + SYS_FixMul(sy, rot[3]);
    ship->glideY = SYS_FixMul(sx, rot[1]) + SYS_FixMul(sy, rot[4]);
    ship->glideZ = SYS_FixMul(sx, rot[2]) + SYS_FixMul(sy, rot[5]);
}

// Only the first held action of the order acts.
void run_actions(SAObject* ship, uint32_t buttons, bool* boost)
{
    // boost is only ever set here, not cleared, so a boost asked for by B or Tab survives another
    // action being held.
    if (held(buttons, ACTION_ACCELERATE)) {
        FLY_SpeedUp(ship);
        return;
    }
    if (held(buttons, ACTION_BRAKE)) {
        FLY_SpeedDown(ship);
        return;
    }
    if (held(buttons, ACTION_BOOST)) {
        *boost = true;
        return;
    }
    for (const ActionKey& entry : kActionKeys)
        if (held(buttons, entry.action)) {
            send_key(entry.key);
            return;
        }
}

void show_zoom_level(SAObject* ship)
{
    const int32_t angle = ship->viewAngle;
    // A smaller angle is a stronger zoom: from 0x4000 up the cross has state 0, then 3, 2 and 1 as
    // the angle falls below 0x4000, 0x2000 and 0x1000.
    const int32_t level = angle >= 0x4000 ? 0 : angle >= 0x2000 ? 3 : angle >= 0x1000 ? 2 : 1;
    if (level != gZoomLevelShown && HUD_IsElementShown(HUD_CROSS)) {
        HUD_SetElementState(HUD_CROSS, level);
        gZoomLevelShown = level;
    }
    const int32_t now = SA_Now();
    // The state is set again at this interval even when the level has not changed or the cross was
    // hidden at the change.
    if (P_CmpTime(now, gZoomLevelStamp) > kZoomLevelRefresh) {
        gZoomLevelShown = level;
        gZoomLevelStamp = now;
        HUD_SetElementState(HUD_CROSS, level);
    }
}

void follow_throttle(SAObject* ship)
{
    // Both flags are needed. The speed keys clear INF_THROTTLE_LIVE, otherwise the lever would
    // overwrite their speed in the same frame.
    if ((input_flags() & kThrottleInUse) != kThrottleInUse)
        return;
    // The raw reading runs the other way. After the flip 0 gives -2000, 4096 gives -1000 and 8192
    // gives 0; 65535 gives full speed.
    const int32_t t = 65535 - gInputBase->throttle;
    double speed = 0;
    if (t <= kThrottleReverseBand)
        speed = static_cast<double>(kThrottleReverseBand - t) * kReverseSpeed / kThrottleReverseBand;
    else if (t > kThrottleIdleBand)
        speed = static_cast<double>(SA_GetMaxSpeed(ship)) * (t - kThrottleIdleBand) * kThrottleScale;
    ship->desiredSpeed = static_cast<Fixed>(speed);
}

// One stick axis as a force -1.0..1.0: full beyond the band, linear inside it.
int64_t stick_force(int32_t rate, int32_t band, int32_t divisor)
{
    rate = rate > 0x18000 ? 0x18000 : rate;
    if (rate <= -band)
        return -kFixedOne;
    if (rate >= band)
        return kFixedOne;
    // Each divisor is four times its band, so this equals rate / band in 16.16 and meets the full
    // force at the edge: 9830 of 19660 gives 32768, or 0.5.
    return static_cast<int64_t>(0x40000) * rate / divisor;
}

void update_stick_force(SAObject* ship)
{
    if (!(input_flags() & INF_FORCE_FEEDBACK))
        return;
    const int32_t a = (input_flags() & INF_JOY_SWAP_RUDDER) ? ship->rollSpeed : ship->yawSpeed;
    const int64_t gx = stick_force(a, 19660, 78640);
    const int64_t gy = stick_force(ship->pitchSpeed, 13107, 52428);
    // The force grows with speed: half at standstill (6000 / 12000), full from speed 6000 on, and
    // a third at -2000 in reverse.
    const int64_t s = (ship->speed < 6000 ? ship->speed : 6000) + 6000;
    const int32_t fx = static_cast<int32_t>(-(gx * s / 12000));
    const int32_t fy = static_cast<int32_t>(gy * s / 12000);
    if (std::abs(static_cast<int64_t>(fx) - gStickForceX) > kStickForceChange
        || std::abs(static_cast<int64_t>(fy) - gStickForceY) > kStickForceChange) {
        gStickForceX = fx;
        gStickForceY = fy;
        FLY_SetStickForce(0, fx, fy);
    }
}

// Returns whether the boost ran this frame.
bool run_boost(SAObject* ship)
{
    if (!has_equipment(kEquipmentBoost)) {
        no_equipment(kEquipmentBoost);
        return false;
    }
    bool running = false;
    const Fixed m = SA_GetMaxSpeed(ship);
    if (ship->speed < m) {
        // The boost raises the actual speed directly, in proportion to the frame time, and stops
        // exactly at the maximum. The desired speed is set to the maximum as well.
        const int64_t step = static_cast<int64_t>(SA_GetAcceleration(ship)) * gFrameDelay / 150;
        const int64_t room = static_cast<int64_t>(m) - ship->speed;
        ship->speed = static_cast<Fixed>(ship->speed + (room < step ? room : step));
        ship->desiredSpeed = m;
        if (ship->speed > m)
            ship->speed = m;
        running = true;
    }
    // Set even when the ship is already at maximum speed. In that case the function returns false,
    // so the widened view shrinks again although the button is held.
    gManoeuvring = 1;
    return running;
}

// The boost widens the view to 0x6666 over its build-up and shakes the camera while it lasts.
void boost_build_up(SAObject* ship, bool running)
{
    gBoostTime += running ? gFrameDelay : -gFrameDelay;
    gBoostTime = gBoostTime > kBoostBuildUp ? kBoostBuildUp : gBoostTime < 0 ? 0 : gBoostTime;
    if (gBoostTime == 0) {
        // Taken anew in every frame without boost, so the widening starts from whatever angle the
        // zoom has left.
        gBoostBaseAngle = ship->viewAngle;
        return;
    }
    const int64_t t = gBoostTime;
    const int64_t b0 = gBoostBaseAngle;
    int32_t shake = 500;
    if (t == kBoostBuildUp)
        ship->viewAngle = kBoostViewAngle;
    else {
        // Halfway through the build-up the second term is zero, which leaves the mean of both
        // angles; the shake is then 250 ms, and 500 at full build-up.
        ship->viewAngle = static_cast<int32_t>(
            (b0 + kBoostViewAngle) / 2 + (kBoostViewAngle - b0) * (2 * t - kBoostBuildUp) / 2600);
        shake = static_cast<int32_t>((2 * t - kBoostBuildUp) * 500 / 2600 + 250);
    }
    // The end is pushed ahead each frame, so the shaking goes on while there is boost time left
    // and runs out shortly after.
    HUD_SetShakeEnd(SYS_ClockAdd(SA_Now(), shake));
}

void watch_fast_forward(SAObject* ship)
{
    const int32_t warp = time_warp();
    if (gManoeuvring && warp > 1)
        stop_fast_forward();
    if (warp <= 4) {
        // Warps 3 and 4 neither note the speed nor check it.
        if (warp == 2)
            gWarpDesiredSpeed = ship->desiredSpeed;
        return;
    }
    // More than a tenth of the maximum counts as a change by the player. One speed-key step is an
    // eighteenth and passes; two in the same direction are a ninth and stop the fast forward.
    if (std::abs(static_cast<int64_t>(ship->desiredSpeed) - gWarpDesiredSpeed) > SA_GetMaxSpeed(ship) / 10)
        stop_fast_forward();
}

void control_player_ship(SAObject* ship, int16_t key, int32_t withInput, uint32_t buttons)
{
    uint32_t strafe = gSystemBase ? buttons & gSystemBase->keyMapping[ACTION_STRAFE] : 0;
    if (strafe && !has_equipment(kEquipmentStrafe)) {
        no_equipment(kEquipmentStrafe);
        strafe = 0;
    }
    // While strafing, the turn rates get no input and run down to zero, and the controls go to
    // strafe_drive instead. At most one of the two calls takes input, so a speed key inside
    // FLY_SteerAxes acts once a frame.
    FLY_SteerAxes(key, &ship->pitchSpeed, &ship->yawSpeed, &ship->rollSpeed, strafe ? 0 : withInput,
        SA_GetStepX(ship), SA_GetStepY(ship), SA_GetStepZ(ship));
    if (ship->inst)
        strafe_drive(ship, key, strafe && withInput);
    bool boost = false;
    if (withInput) {
        boost = (buttons & (BUTTON_B | BUTTON_TAB)) != 0;
        run_actions(ship, buttons, &boost);
        // Runs before boost_build_up on purpose: without the button this sets a boosted angle back
        // to normal, and the boost then writes its own over it.
        FLY_Zoom(ship, held(buttons, ACTION_ZOOM));
        show_zoom_level(ship);
        follow_throttle(ship);
    }
    update_stick_force(ship);
    // -1 is the centred hat. Other values are directions in hundredths of a degree, and
    // FLY_LookDirection acts just on those it lists.
    if (withInput && (input_flags() & kPovInUse) == kPovInUse && gInputBase->pov != -1)
        FLY_LookDirection(gInputBase->pov);
    // run_boost is called only when a boost is wanted, so the missing-equipment notice does not
    // come in other frames.
    boost_build_up(ship, boost && run_boost(ship));
    // Has to come last, after the steering and the boost have had their chance to set gManoeuvring
    // and the desired speed.
    watch_fast_forward(ship);
}
} // namespace

void FLY_Zoom(SAObject* ship, bool zoomHeld)
{
    const int32_t now = SA_Now();
    if (zoomHeld) {
        if (has_equipment(kEquipmentZoom)) {
            // The first held frame only sets up the ramp; the angle moves from the next one on.
            // Since the goal is half the current angle, pressing again before the view has
            // returned zooms in further.
            if (!gZoomHeld) {
                SFX_PlayEffect(kZoomSound, 0);
                gZoomStart = now;
                gZoomFrom = ship->viewAngle;
                gZoomTo = ship->viewAngle / 2;
            } else {
                // A linear ramp over one second. From 32768 to 16384 at 250 ms it gives 24576 +
                // 4096 = 28672, a quarter of the way.
                const int64_t e = P_CmpTime(now, gZoomStart);
                if (e >= kZoomRamp)
                    ship->viewAngle = gZoomTo;
                else if (e > 0)
                    ship->viewAngle = static_cast<int32_t>((gZoomFrom + gZoomTo) / 2
                        + static_cast<int64_t>(gZoomTo - gZoomFrom) * (2 * e - kZoomRamp) / 2000);
                else
                    ship->viewAngle = gZoomFrom;
            }
        } else {
            // gZoomStart is renewed in every held frame, so keeping the button down gives one
            // notice, and a new one needs a pause of over a second.
            if (P_CmpTime(now, gZoomStart) > kZoomRamp)
                no_equipment(kEquipmentZoom);
            gZoomStart = now;
        }
        gZoomLast = now;
        gZoomHeld = 1;
        return;
    }
    if (ship->viewAngle != kNormalViewAngle) {
        const int64_t r = P_CmpTime(now, gZoomLast);
        // Still 1 in the first frame after the release, the one moment to take the angle reached
        // as the ramp's start.
        if (gZoomHeld) {
            gZoomTo = kNormalViewAngle;
            gZoomOutSound = 0;
            gZoomFrom = ship->viewAngle;
        }
        // After the release the angle holds for two seconds, then ramps to normal during the
        // third. At r = 2500 the factor 2 * r - 5000 is zero and the angle is midway.
        if (r <= 0 || r >= kZoomOutDelay + kZoomRamp)
            ship->viewAngle = kNormalViewAngle;
        else if (r > kZoomOutDelay) {
            if (!gZoomOutSound) {
                SFX_PlayEffect(kZoomSound, 0);
                gZoomOutSound = 1;
            }
            ship->viewAngle = static_cast<int32_t>((gZoomFrom + gZoomTo) / 2
                + static_cast<int64_t>(gZoomTo - gZoomFrom) * (2 * r - 5000) / 2000);
        }
    }
    gZoomHeld = 0;
}

void FLY_SteerAxes(int16_t key, int32_t* rateA, int32_t* rateB, int32_t* rateC, int32_t enabled, Fixed limitA,
    Fixed limitB, Fixed limitC)
{
    // The step grows with the frame time, which keeps the turning independent of the frame rate:
    // 20 ms gives 182, and 309 with the fast step below.
    const int32_t normal = static_cast<int32_t>(static_cast<int64_t>(gFrameDelay) * 9102 / 1000);
    int32_t fast = normal;
    const int32_t warp = time_warp();
    // Under time warp a smaller target already counts as manoeuvring: 1638 at warp 2, 819 at warp
    // 4.
    const int32_t threshold = warp <= 1 ? kSteerThreshold : 3276 / warp;
    // These stay zero without input, so the rates run back to rest. The sources below overwrite
    // them in turn: stick, mouse, buttons, rudder; the last one active wins.
    int32_t tA = 0, tB = 0, tC = 0;
    int32_t sA = 0, sB = 0, sC = 0; // the stick's own targets
    const InputBase* in = gInputBase;
    const uint32_t flags = input_flags();
    if (enabled && in) {
        // The inversions negate: a stick pushed either way turns the opposite way, and exactly as far.
        if ((flags & kJoystickDigital) == kJoystickDigital) {
            if (in->joyY == -1)
                tA = limitA;
            else if (in->joyY == 1)
                tA = -limitA;
            if (flags & INF_JOY_INVERT_TILT)
                tA = -tA;
            // Right is negative for yaw and roll, as with BUTTON_RIGHT and BUTTON_W below.
            const int32_t x = in->joyX == 1 ? -1 : in->joyX == -1 ? 1 : 0;
            if (flags & INF_JOY_SWAP_RUDDER)
                tC = x * limitC;
            else
                tB = x * limitB;
        }
        if ((flags & kJoystickAnalog) == kJoystickAnalog) {
            Fixed a = square_law(in->joyY, limitA);
            if (flags & INF_JOY_INVERT_TILT)
                a = -a;
            // The axis that the stick does not drive keeps the value found so far.
            Fixed b = tB, c = tC;
            if (flags & INF_JOY_SWAP_RUDDER)
                c = -square_law(in->joyX, limitC);
            else
                b = -square_law(in->joyX, limitB);
            // The fast step is for a deflected stick. With it centred and no digital target all
            // three are equal, and the rates fall back at the normal step.
            if (a != tA || b != tB || c != tC)
                fast = static_cast<int32_t>(static_cast<int64_t>(gFrameDelay) * 15473 / 1000);
            tA = sA = a;
            tB = sB = b;
            tC = sC = c;
        }
        // A frame time of 0 would make k zero and mouse_target divide by it; 1 ms gives k = 65.
        const int32_t d = gFrameDelay ? gFrameDelay : 1;
        const int32_t k = static_cast<int32_t>(static_cast<int64_t>(d) * 65536 / 1000);
        if (in->mouseDY) {
            Fixed m = SYS_FixMul(in->mouseDY, limitA);
            if (flags & INF_MOUSE_INVERT_TILT)
                m = -m;
            // The mouse target builds on the current rate rather than on the limit, and replaces
            // the stick's target for that axis.
            tA = mouse_target(*rateA, m, k);
        }
        if (in->mouseDX) {
            if (flags & INF_MOUSE_SWAP_RUDDER)
                tC = mouse_target(*rateC, -SYS_FixMul(in->mouseDX, limitC), k);
            else
                tB = mouse_target(*rateB, -SYS_FixMul(in->mouseDX, limitB), k);
        }
        // Of two opposite buttons the later test wins: up over down, left over right, W over Q.
        const uint32_t buttons = in->buttonMask;
        if (buttons & BUTTON_DOWN)
            tA = limitA;
        if (buttons & BUTTON_UP)
            tA = -limitA;
        if (buttons & BUTTON_RIGHT)
            tB = -limitB;
        if (buttons & BUTTON_LEFT)
            tB = limitB;
        if (buttons & BUTTON_Q)
            tC = limitC;
        if (buttons & BUTTON_W)
            tC = -limitC;
        SAObject* ship = player();
        switch (key & 0xff) {
        case 'a':
            if (ship)
                FLY_SpeedUp(ship);
            break;
        case 'y':
        case 'z':
            if (ship)
                FLY_SpeedDown(ship);
            break;
        case kKeyBackspace:
            // Without this the throttle lever would set the speed again in the same frame.
            gInputBase->flags &= ~INF_THROTTLE_LIVE;
            if (ship)
                ship->desiredSpeed = 0;
            break;
        }
        // A centred rudder leaves the other sources' targets alone. Full deflection, 32767, gives
        // the whole limit with opposite sign.
        if ((flags & kRudderInUse) == kRudderInUse && in->rudder != 0) {
            const double v = (flags & INF_JOY_INVERT_RUDDER) ? -in->rudder : in->rudder;
            if (flags & INF_JOY_SWAP_RUDDER)
                tB = static_cast<int32_t>(-v * limitB / 32767);
            else
                tC = static_cast<int32_t>(-v * limitC / 32767);
        }
    }
    // If mouse, buttons or rudder changed any of the stick's targets, all three axes go back to
    // the normal step.
    if (fast != normal && (tA != sA || tB != sB || tC != sC))
        fast = normal;
    ramp(rateA, tA, normal, fast);
    ramp(rateB, tB, normal, fast);
    ramp(rateC, tC, normal, fast);
    // The targets are tested, not the rates, so releasing the controls ends the manoeuvre even
    // while the ship is still turning.
    if (std::abs(static_cast<int64_t>(tA)) > threshold || std::abs(static_cast<int64_t>(tB)) > threshold
        || std::abs(static_cast<int64_t>(tC)) > threshold)
        gManoeuvring = 1;
}

int32_t FLY_ControlShip(int16_t key, int32_t withInput)
{
    const uint32_t buttons = gInputBase ? gInputBase->buttonMask : 0;
    gManoeuvring = 0;
    SAObject* ship = player();
    if (ship && !SA_IsInSector(ship)) { // docked, or inside a container
        ship->yawSpeed = ship->pitchSpeed = ship->rollSpeed = 0;
        return 1;
    }
    // A ship with SAF_STEERING set gets no control from here, but rocket, auto-target and fire
    // below still work.
    if (ship && !(ship->flags & SAF_STEERING))
        control_player_ship(ship, key, withInput, buttons);
    if (!withInput)
        return 1;
    // Frames without input return before this point and leave the arming as it was.
    if (held(buttons, ACTION_ROCKET)) {
        if (gRocketArmed) {
            send_key('l');
            gRocketArmed = 0;
        }
    } else
        gRocketArmed = 1;
    if (held(buttons, ACTION_AUTO_TARGET)) {
        if (gAutoTargetArmed) {
            FLY_AutoTarget();
            gAutoTargetArmed = 0;
        }
    } else
        gAutoTargetArmed = 1;
    // Unlike the rocket, firing is asked for in every frame the button is held.
    if (held(buttons, ACTION_FIRE) && ship)
        SA_FireOnObject(ship, nullptr);
    return 1;
}

void FLY_SpeedUp(SAObject* ship)
{
    const Fixed m = SA_GetMaxSpeed(ship);
    if (gInputBase)
        gInputBase->flags &= ~INF_THROTTLE_LIVE;
    // Added in 64 bits, then held at the maximum: with a maximum of 9000 each call adds 500.
    const int64_t speed = static_cast<int64_t>(ship->desiredSpeed) + m / kSpeedSteps;
    ship->desiredSpeed = static_cast<Fixed>(speed > m ? m : speed);
}

void FLY_SpeedDown(SAObject* ship)
{
    const Fixed m = SA_GetMaxSpeed(ship);
    if (gInputBase)
        gInputBase->flags &= ~INF_THROTTLE_LIVE;
    const int64_t speed = static_cast<int64_t>(ship->desiredSpeed) - m / kSpeedSteps;
    // Slowing down continues past zero into reverse until -2000.
    ship->desiredSpeed = static_cast<Fixed>(speed < kReverseSpeed ? kReverseSpeed : speed);
}

int32_t FLY_SetStickForce(int32_t slot, Fixed forceX, Fixed forceY)
{
    const InputBase* in = gInputBase;
    // Having nothing to send is a success; 0 comes back only when the device refuses the change.
    if (!in || !(in->flags & INF_FORCE_FEEDBACK) || slot < 0 || slot >= kEffectSlots)
        return 1;
    const FFEffectSlot& entry = in->effects[slot];
    if (entry.kind != FF_CENTRE_SPRING || !entry.effect)
        return 1;
    // A force of 1.0 becomes 10000, DirectInput's nominal maximum.
    const int32_t dx = static_cast<int32_t>(forceX / 65536.0 * 10000);
    const int32_t dy = static_cast<int32_t>(forceY / 65536.0 * 10000);
    DIEffect effect = {};
    effect.type = DIEffectType::ConstantForce;
    effect.flags = DIEFF_CARTESIAN;
    effect.axisCount = 2;
    effect.axes[0] = DIAXIS_X;
    effect.axes[1] = DIAXIS_Y;
    effect.direction[0] = dx;
    effect.direction[1] = dy;
    // The length of the force vector: 0.6 and 0.8 give 6000 and 8000, so 10000.
    effect.magnitude
        = static_cast<int32_t>(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
    // Only the direction and the magnitude are passed on, and the running effect is changed
    // without starting again.
    const uint32_t change = DIEP_DIRECTION | DIEP_TYPESPECIFICPARAMS | DIEP_NORESTART;
    return gDInput->setEffectParameters(entry.effect, &effect, change) == DI_OK ? 1 : 0;
}

void FLY_CommandKeys(int16_t key)
{
    // A call with key 0 resets the memory, so the same key works again after it has been released.
    if (key == gLastCommandKey)
        key = 0; // a held key acts once
    else
        gLastCommandKey = key;
    if (gObjectBase)
        gObjectBase->baseFlags &= ~SABF_UNITS;
    SAObject* found = nullptr;
    switch (key) {
    case 'M':
        gFlightSwitch = gFlightSwitch == 0 ? 1 : 0;
        break;
    case 't':
        FLY_AutoTarget();
        break;
    case 'T':
    case 'e':
        HUD_SetTargetLock(4, nullptr);
        break;
    case kKeyPageUp:
        found = FLY_TargetNext();
        break;
    case kKeyPageDown:
        found = FLY_TargetPrevious();
        break;
    case kKeyF11:
        // The order matters: the flight is prepared for the pause and the display flipped to the
        // GDI surface before the dialog opens.
        P_PrepareInterruption();
        FE_SkipToMenu();
        DLG_FlipToGDISurface();
        DLG_OpenGraphics();
        break;
    case kKeyF12:
        P_PrepareInterruption();
        FE_SkipToMenu();
        DLG_FlipToGDISurface();
        DLG_OpenSoundOptions();
        break;
    }
    SAObject* camera = gObjectBase ? gObjectBase->cameraObject : nullptr;
    // An outer-view camera turns to the new target along with the lock.
    if (found && camera)
        if (SACameraData* data = SA_CameraData(camera))
            data->viewed = found;
}

void FLY_AutoTarget()
{
    HUD_SetTargetLock(1, nullptr);
}

namespace {
SAObject* target_step(bool upward)
{
    SAObject* ship = player();
    SAObject* found = ship ? SA_FindNextTarget(ship, gTarget, upward) : nullptr;
    // The player's own ship is not locked as a target but is still returned, which lets
    // FLY_CommandKeys point the camera at it. When nothing is found, null goes to the lock.
    if (ship && found != ship)
        HUD_SetTargetLock(3, found);
    return found;
}
} // namespace

SAObject* FLY_TargetNext()
{
    return target_step(true);
}

SAObject* FLY_TargetPrevious()
{
    return target_step(false);
}

int32_t FLY_KeypadLook(int16_t key)
{
    const bool camera = gObjectBase && gObjectBase->cameraObject;
    for (const KeypadDirection& entry : kKeypadDirections)
        if (entry.key == key && !(entry.once && camera && key == gLastKeypadKey))
            FLY_LookDirection(entry.direction);
    gLastKeypadKey = key;
    return 1;
}

void FLY_LookDirection(int32_t direction)
{
    SAObject* camera = gObjectBase ? gObjectBase->cameraObject : nullptr;
    if (!camera) {
        for (const LookTarget& entry : kLookTargets)
            if (entry.direction == direction) {
                gLookTargetA = entry.a;
                gLookTargetB = entry.b;
            }
        return;
    }
    SACameraData* data = camera->mainType == SAC_CAMERA ? SA_CameraData(camera) : nullptr;
    if (!data)
        return;
    switch (direction) {
    case 0:
        // Halving stops below 5000, so it goes no lower than 2500; doubling stops at 1000000.
        if (data->distance > 4999)
            data->distance /= 2;
        break;
    case 18000:
        if (data->distance < 1000000)
            data->distance *= 2;
        break;
    case 9000:
    case 27000: {
        if (!camera->inst)
            break;
        // A push of 100000 per second, so 2000 in a 20 ms frame, along the first row of the
        // camera's rotation.
        const Fixed e = static_cast<Fixed>(static_cast<int64_t>(gFrameDelay) * 100000 / 1000);
        // ~0u is -1 in 32-bit arithmetic, so the unsigned product below subtracts for 27000.
        const uint32_t sign = direction == 9000 ? 1u : ~0u;
        const Fixed* row = camera->inst->rotation;
        // The glide wraps as the engine's 32-bit sums do, without overflowing a signed number.
        Fixed* glide[3] = {&camera->glideX, &camera->glideY, &camera->glideZ};
        for (int k = 0; k < 3; ++k)
            *glide[k] = static_cast<Fixed>(
                static_cast<uint32_t>(*glide[k]) + sign * static_cast<uint32_t>(SYS_FixMul(e, row[k])));
        break;
    }
    }
}

namespace {
constexpr int64_t kCrosshairRange = 1500000;
constexpr int64_t kDistanceScaleLimit = 0x6000;

// The distance between two positions: the difference is divided by 4 until it is small enough to
// square, and the root multiplied back.
int64_t scaled_distance(const Fixed a[3], const Fixed b[3])
{
    int64_t v[3] = {static_cast<int64_t>(b[0]) - a[0], static_cast<int64_t>(b[1]) - a[1],
        static_cast<int64_t>(b[2]) - a[2]};
    int64_t factor = 1;
    // A difference of 100000 becomes 25000, then 6250 with factor 16, and comes back as 100000.
    // The divisions drop remainders, so 30001 comes back as 30000.
    while (std::abs(v[0]) >= kDistanceScaleLimit || std::abs(v[1]) >= kDistanceScaleLimit
        || std::abs(v[2]) >= kDistanceScaleLimit) {
        for (int64_t& c : v)
            c /= 4;
        factor *= 4;
    }
    return factor * SA_ISqrt64(static_cast<uint64_t>(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
}

bool under_crosshair(const B3DInstance* inst, const B3DInstance* cross)
{
    const int64_t cx = std::abs(static_cast<int64_t>(inst->viewPosition[0]));
    const int64_t cy = std::abs(static_cast<int64_t>(inst->viewPosition[1]));
    const int64_t z = inst->viewPosition[2];
    const int64_t zc = cross->position[2];
    const int64_t sc = cross->size;
    // Compares the object's offset per depth with the cross's size per depth: with the cross at
    // depth 1000 and size 50, an object at depth 10000 counts up to an offset of 499. A cross of
    // size 0 skips this and avoids the division.
    if (sc != 0 && cx * zc / sc < z && cy * zc / sc < z)
        return true;
    // Also counts when the line of sight passes within the object's own size, which matters for
    // large objects nearby.
    return cx < inst->size && cy < inst->size;
}
} // namespace

SAObject* FLY_FindUnderCrosshair()
{
    SAObject* ship = player();
    SAObject* sector = gObjectBase ? gObjectBase->sectors[0] : nullptr;
    const B3DInstance* cross = HUD_ElementInstance(HUD_CROSS);
    ListHead* contents = sector ? SA_Contents(sector) : nullptr;
    if (!ship || !ship->inst || !contents || !cross)
        return nullptr;
    int64_t best = kCrosshairRange;
    SAObject* found = nullptr;
    for (ListNode* node = SYS_FirstNode(contents); node; node = SYS_NextNode(node)) {
        SAObject* o = SA_ObjectOf(node);
        const B3DInstance* inst = o->inst;
        if (o == ship || !inst || !(inst->flags & B3DF_VISIBLE) || (o->flags & (SAF_NOTOBSTACLE | SAF_SHOT))
            || inst->viewPosition[2] < 0 || !under_crosshair(inst, cross))
            continue;
        const int64_t dist = scaled_distance(inst->worldPosition, ship->inst->worldPosition);
        // best starts at the range limit, so this takes the nearest object within 1500000.
        if (dist < best) {
            best = dist;
            found = o;
        }
        // Large objects beyond the range count as well, as long as nothing within it has been
        // found: one of size 100000 up to a distance of 2000000. Among several such objects the
        // last in the list wins, and any object within range replaces it.
        if (best == kCrosshairRange && dist < 20 * static_cast<int64_t>(inst->size))
            found = o;
    }
    return found;
}
