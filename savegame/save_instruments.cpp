// The cockpit's instrument record ("INS ") and HUD element table ("INS3") of a save file.
#include <algorithm>
#include <cstring>

#include "engine3d/services.h"
#include "savegame/hooks.h"
#include "savegame/save_world.h"
#include "world/services.h"

namespace {
// The state counts are one above the highest valid state, so five lock states means 0 to 4.
// kSlideIn is itself a valid position, the upper end of 0 to 1000.
constexpr int32_t kLockStates = 5, kSlideStates = 6, kSlideIn = 1000, kMessageStates = 5, kNavMapStates = 4;
constexpr int32_t kAlertLevels = 3;

// Pointers are saved as instance ids, with 0 standing for no instance.
int32_t inst_id(const B3DInstance* inst)
{
    return inst ? inst->id : 0;
}

// Both ends are included, which is why callers with a count pass count - 1.
bool in_range(int32_t value, int32_t low, int32_t high)
{
    return value >= low && value <= high;
}

// Guards words that SAV_ApplyInstruments narrows to int16_t: 65536 would otherwise come back as 0
// without notice.
bool fits16(int32_t value)
{
    return in_range(value, INT16_MIN, INT16_MAX);
}
} // namespace

// Each global goes into the word that SAV_ApplyInstruments reads it from, so a new field needs a
// line in both, and a range in SAV_CheckInstruments if only some values are valid.
void SAV_CaptureInstruments(SaveWorld* s)
{
    int32_t* w = s->instruments;
    // Words that no line below sets are then written as 0 rather than as leftovers.
    std::fill(w, w + kSaveInstrumentWords, 0);
    w[INW_WORD9] = gCockpitWord9;
    w[INW_FLIGHT_SWITCH] = gFlightSwitch;
    w[INW_SCANNER_AUTO_RANGE] = gScannerAutoRange;
    w[INW_SCANNER_ON] = gScannerOn;
    w[INW_LOCK_STATE] = gLockState;
    w[INW_LOCK_DEADLINE] = gLockDeadline;
    // The target is a world object and not a 3-D instance, so its id is looked up among the
    // objects on loading.
    w[INW_TARGET] = gTarget ? gTarget->id : 0;
    w[INW_HUD_VISIBLE] = gHUDVisible;
    w[INW_MISSILE_TYPE] = gMissileType;
    w[INW_MISSILE_COUNT] = gMissileCount;
    w[INW_BAY_DOOR_STATUS] = gBayDoorStatus;
    // Two 16-bit values share one word, the first in the upper half. The casts to uint16_t stop a
    // negative second value from spreading its sign over the first: 3 and -1 pack to 0x0003ffff.
    w[INW_BAY_DOOR_CONTENT]
        = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(gBayDoorContent[0])) << 16
            | static_cast<uint16_t>(gBayDoorContent[1]));
    w[INW_BAY_DOOR_COUNT] = gBayDoorCount;
    w[INW_ALERT_ANNOUNCED] = gAlertAnnounced;
    w[INW_ALERT_PENDING] = gAlertLevel;
    w[INW_LOOK_ANGLE] = gLookAngleA;
    w[INW_LOOK_ANGLE + 1] = gLookAngleB;
    w[INW_LOOK_SPEED] = gLookSpeedA;
    w[INW_LOOK_SPEED + 1] = gLookSpeedB;
    std::copy(std::begin(gLookRotation), std::end(gLookRotation), w + INW_LOOK_ROTATION);
    w[INW_LOOK_TARGET] = gLookTargetA;
    w[INW_LOOK_TARGET + 1] = gLookTargetB;
    w[INW_LOOK_HOLD] = gLookHold;
    w[INW_HIT_SHAKE_END] = gHitShakeEnd;
    w[INW_CONTROL_SHAKE_END] = gControlShakeEnd;
    // The flag words are unsigned; the cast keeps their bits and the load casts them back.
    w[INW_WARNINGS] = static_cast<int32_t>(gWarnings);
    w[INW_SCANNER_FLAGS] = static_cast<int32_t>(gScannerFlags);
    w[INW_MONITOR_BLANK] = gMonitorBlank;
    w[INW_MONITOR_DISTANCE] = gMonitorDistance;
    w[INW_CAMERA] = inst_id(gCockpitCamera);
    // The light ids take kCockpitLights words in a row from INW_LIGHTS.
    for (int k = 0; k < kCockpitLights; ++k)
        w[INW_LIGHTS + k] = inst_id(gCockpitLights[k]);
    w[INW_SLIDE_STATE] = gCockpitSlideState;
    w[INW_SLIDE_POS] = gCockpitSlidePos;
    w[INW_IN_LASER_RANGE] = gInLaserRange;
    w[INW_LASER_LOW_SENT] = gLaserLowSent;
    w[INW_SHIELD_LOW_SENT] = gShieldLowSent;
    w[INW_TURBO_START] = gTurboStart;
    w[INW_GRID_ON] = gGridOn;
    w[INW_NAV_MAP_START] = gNavMapStart;
    w[INW_NAV_MAP_STATE] = gNavMapState;
    w[INW_MESSAGE_START] = gMessageStart;
    w[INW_MESSAGE_DURATION] = gMessageDuration;
    w[INW_MESSAGE_STATE] = gMessageState;
    // Each slot becomes three words: shown, the instance's id and the body number.
    for (int k = 0; k < kSaveHudSlots; ++k) {
        const HUDElement& e = gHUDElements[k];
        s->hud[k][SHW_SHOWN] = e.shown;
        s->hud[k][SHW_INSTANCE] = inst_id(e.instance);
        s->hud[k][SHW_BODY] = e.body;
    }
}

// Changes nothing and only judges the words, so it can run before any global is touched. Words not
// tested here are taken as they are.
bool SAV_CheckInstruments(const SaveWorld& s)
{
    // The state machines switch on these words and the slide position scales the cockpit body: a value
    // outside their ranges is a damaged save.
    const int32_t* w = s.instruments;
    // Missile type may be -1 but no lower, and the upper limit is what its 16-bit global can hold.
    // The alert words take 0 to 2, the navigation map state 0 to 3.
    if (!in_range(w[INW_LOCK_STATE], 0, kLockStates - 1) || !in_range(w[INW_SLIDE_STATE], 0, kSlideStates - 1)
        || !in_range(w[INW_SLIDE_POS], 0, kSlideIn) || !in_range(w[INW_MESSAGE_STATE], 0, kMessageStates - 1)
        || !in_range(w[INW_NAV_MAP_STATE], 0, kNavMapStates - 1)
        || !in_range(w[INW_ALERT_ANNOUNCED], 0, kAlertLevels - 1)
        || !in_range(w[INW_ALERT_PENDING], 0, kAlertLevels - 1)
        || !in_range(w[INW_MISSILE_TYPE], -1, INT16_MAX) || !fits16(w[INW_FLIGHT_SWITCH])
        || w[INW_MESSAGE_DURATION] < 0)
        return false;
    // Shown is a plain 0 or 1. A body of -1 is accepted, anything below it is not.
    for (const auto& slot : s.hud)
        if (!in_range(slot[SHW_SHOWN], 0, 1) || slot[SHW_BODY] < -1)
            return false;
    return true;
}

// Turns ids back into pointers, so the objects and the instance trees must exist before this runs.
void SAV_ApplyInstruments(const SaveWorld& s)
{
    // The reset runs before any word is restored; run later, it could wipe what was just loaded.
    // The hook may be unset.
    if (gSaveGameHooks.resetFlightState)
        gSaveGameHooks.resetFlightState();
    const int32_t* w = s.instruments;
    gCockpitWord9 = w[INW_WORD9];
    gFlightSwitch = static_cast<int16_t>(w[INW_FLIGHT_SWITCH]);
    gScannerAutoRange = w[INW_SCANNER_AUTO_RANGE];
    gScannerOn = w[INW_SCANNER_ON];
    gLockState = static_cast<int16_t>(w[INW_LOCK_STATE]);
    gLockDeadline = w[INW_LOCK_DEADLINE];
    // Id 0 means no target and is not looked up.
    gTarget = w[INW_TARGET] ? SA_LookupObject(w[INW_TARGET]) : nullptr;
    gHUDVisible = w[INW_HUD_VISIBLE];
    gMissileType = static_cast<int16_t>(w[INW_MISSILE_TYPE]);
    gMissileCount = w[INW_MISSILE_COUNT];
    gBayDoorStatus = w[INW_BAY_DOOR_STATUS];
    // Both halves come back whole: the script sets them as 16-bit values.
    gBayDoorContent[0] = static_cast<int16_t>(static_cast<uint32_t>(w[INW_BAY_DOOR_CONTENT]) >> 16);
    // The low half regains its sign through the cast: 0x0003ffff gives 3 above and -1 here.
    gBayDoorContent[1] = static_cast<int16_t>(w[INW_BAY_DOOR_CONTENT] & 0xffff);
    gBayDoorCount = w[INW_BAY_DOOR_COUNT];
    gAlertAnnounced = w[INW_ALERT_ANNOUNCED];
    gAlertLevel = static_cast<int16_t>(w[INW_ALERT_PENDING]);
    gLookAngleA = w[INW_LOOK_ANGLE];
    gLookAngleB = w[INW_LOOK_ANGLE + 1];
    gLookSpeedA = w[INW_LOOK_SPEED];
    gLookSpeedB = w[INW_LOOK_SPEED + 1];
    // The capture copies the array by its own bounds while the length is spelled out here, so a
    // change of size must be made in both places.
    std::copy(w + INW_LOOK_ROTATION, w + INW_LOOK_ROTATION + 9, gLookRotation);
    gLookTargetA = w[INW_LOOK_TARGET];
    gLookTargetB = w[INW_LOOK_TARGET + 1];
    gLookHold = w[INW_LOOK_HOLD];
    gHitShakeEnd = w[INW_HIT_SHAKE_END];
    gControlShakeEnd = w[INW_CONTROL_SHAKE_END];
    gWarnings = static_cast<uint32_t>(w[INW_WARNINGS]);
    gScannerFlags = static_cast<uint32_t>(w[INW_SCANNER_FLAGS]);
    gMonitorBlank = w[INW_MONITOR_BLANK];
    gMonitorDistance = w[INW_MONITOR_DISTANCE];
    gCockpitCamera = B3D_FindInst(w[INW_CAMERA]);
    for (int k = 0; k < kCockpitLights; ++k)
        gCockpitLights[k] = B3D_FindInst(w[INW_LIGHTS + k]);
    gCockpitSlideState = static_cast<int16_t>(w[INW_SLIDE_STATE]);
    gCockpitSlidePos = w[INW_SLIDE_POS];
    gInLaserRange = w[INW_IN_LASER_RANGE];
    gLaserLowSent = w[INW_LASER_LOW_SENT];
    gShieldLowSent = w[INW_SHIELD_LOW_SENT];
    gTurboStart = w[INW_TURBO_START];
    gGridOn = w[INW_GRID_ON];
    gNavMapStart = w[INW_NAV_MAP_START];
    gNavMapState = w[INW_NAV_MAP_STATE];
    // Duration and state come from the save, but the saved start word is not used: the start is
    // set below.
    gMessageDuration = w[INW_MESSAGE_DURATION];
    gMessageState = w[INW_MESSAGE_STATE];
    for (int k = 0; k < kSaveHudSlots; ++k) {
        HUDElement& e = gHUDElements[k];
        e.shown = s.hud[k][SHW_SHOWN];
        e.instance = B3D_FindInst(s.hud[k][SHW_INSTANCE]);
        e.body = s.hud[k][SHW_BODY];
    }
    // The message panel and the camera display start their current phase again at the load time.
    gMessageStart = SA_Now();
    // The same time stamp serves both, so panel and display begin together.
    gCamDisplayTime = gMessageStart;
}
