#pragma once
// The engine's own control of the player's ship, run every frame after the scripts saw the key: turning
// from the stick, mouse, cursor keys and rudder, the strafe drive, speed from the throttle and the speed
// keys, boost, zoom, fire, the bound action buttons as keys for "Input", the stick force, the command
// and look-around keys, and the stop of a fast-forward when the player manoeuvres.

#include <cstdint>

#include "system/services.h"
#include "world/services.h"

struct SAObject;

// The bound actions the ship control reads (indices into the key mapping).
enum FlightAction : int32_t {
    ACTION_FIRE = 0,
    ACTION_ROCKET = 1,
    ACTION_AUTO_TARGET = 3,
    ACTION_ACCELERATE = 4,
    ACTION_BRAKE = 5,
    ACTION_SELECT_FREIGHT = 6,
    ACTION_OPEN_FREIGHT_BAY = 7,
    ACTION_COMM = 8,
    ACTION_BOOST = 9,
    ACTION_TARGET_INFO = 12,
    ACTION_ZOOM = 13,
    ACTION_ZORA = 14,
    ACTION_STRAFE = 15,
    ACTION_MAIN_MENU = 16,
    ACTION_NAV_MAP = 17,
    ACTION_PLAYER_INFO = 18,
    ACTION_SHIP_INFO = 19,
    ACTION_GALAXY_MAP = 20,
    ACTION_VIEW_MODE = 21,
};

// Equipment numbers asked of "CheckEquipment".
constexpr int32_t kEquipmentZoom = 22;
constexpr int32_t kEquipmentBoost = 40;
constexpr int32_t kEquipmentStrafe = 41;

constexpr int32_t kZoomSound = 979;
constexpr int32_t kNormalViewAngle = 0x4000;
constexpr int32_t kBoostViewAngle = 0x6666;
constexpr int32_t kBoostBuildUp = 1300; // ms

extern int32_t gManoeuvring;
extern int32_t gZoomHeld;
extern int32_t gZoomFrom;
extern int32_t gZoomTo;
extern int32_t gZoomStart;
extern int32_t gZoomLast;
extern int32_t gZoomOutSound;
extern int32_t gZoomLevelShown;
extern int32_t gZoomLevelStamp;
extern int32_t gStickForceX;
extern int32_t gStickForceY;
extern int32_t gBoostTime;
extern int32_t gBoostBaseAngle;
extern int32_t gWarpDesiredSpeed;
extern int16_t gLastCommandKey;
extern int16_t gLastKeypadKey;
extern int32_t gRocketArmed;
extern int32_t gAutoTargetArmed;
// gFlightSwitch, toggled by the M key and carried by the save file, lives with the cockpit state.

// One frame of the ship control; withInput 0 reads no input: turning and strafing ramp to zero and no
// action is taken. Answers 1.
int32_t FLY_ControlShip(int16_t key, int32_t withInput);
// Moves the three rates toward the targets the inputs give; the limits are the full-deflection targets.
void FLY_SteerAxes(int16_t key, int32_t* rateA, int32_t* rateB, int32_t* rateC, int32_t enabled, Fixed limitA,
    Fixed limitB, Fixed limitC);
void FLY_SpeedUp(SAObject* ship);
void FLY_SpeedDown(SAObject* ship);
// Sends the 16.16 forces to the stick's constant force: 1, or 0 when the device refused them.
int32_t FLY_SetStickForce(int32_t slot, Fixed forceX, Fixed forceY);
void FLY_CommandKeys(int16_t key);
void FLY_AutoTarget();
SAObject* FLY_TargetNext();
SAObject* FLY_TargetPrevious();
int32_t FLY_KeypadLook(int16_t key);
// A look direction in hundredths of a degree, as the hat reports it.
void FLY_LookDirection(int32_t direction);
// The view angle of the zoom for this frame (held or not), with its sounds and equipment check.
void FLY_Zoom(SAObject* ship, bool held);
// The nearest object of the first sector drawn under the cross-hair, or none.
SAObject* FLY_FindUnderCrosshair();
