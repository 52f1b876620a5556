#pragma once
// The cockpit state: the cockpit scene's camera, lights and HUD element table, the shakes, the look-around,
// the cockpit body's slide, the display switches, the message and nav-map animations, the targeting
// computer, the warnings, alerts and ticker, the scanner, the status bars and the target monitor. Scripts
// switch and fill these, the cockpit draws from them and the save file carries most of them; the flight's
// FLY_ResetFlightState gives them their flight-start values.

#include <cstdint>

#include "system/services.h"

struct B3DInstance;
struct RBM;
struct SAObject;

// One slot of the HUD element table.
struct HUDElement {
    int32_t shown; // 1 while the instance is in the cockpit scene
    B3DInstance* instance; // owned by the table while the cockpit scene is open
    int32_t body; // the body last shown; -1 while hidden
};

constexpr int kHUDElements = 24;
constexpr int kCockpitLights = 8;

// Element slots.
enum HUDSlot : int16_t {
    HUD_ORIENT = 0,
    HUD_CROSS = 1,
    HUD_CURSOR1 = 2,
    HUD_COCKPIT = 5,
    HUD_TRACKTRI1 = 6,
    HUD_TRACKTRI2 = 7,
    HUD_COLLWARN1 = 8,
    HUD_CURSOR2 = 12,
    HUD_CURSOR3 = 13,
    HUD_CURSOR4 = 14,
    HUD_MESSAGE1 = 15,
    HUD_GRID = 18,
    HUD_NAVMAP1 = 20,
    HUD_CAMDISPLAY = 23,
};

// Pens found for one palette: the palette key they were found for (0: none yet) and the pens.
template<int N> struct HUDPenSet {
    uint16_t key;
    int16_t pens[N];
};

// The cockpit scene and its elements.
extern B3DInstance* gCockpitCamera;
extern B3DInstance* gCockpitLights[kCockpitLights];
extern HUDElement gHUDElements[kHUDElements];

// Shakes: the game-clock ends of the hit shake and the control shake.
extern int32_t gHitShakeEnd;
extern int32_t gControlShakeEnd;

// Look-around: angles, speeds and targets in 16-bit angle units, the hold flag and the rotation.
extern Fixed gLookRotation[9];
extern int32_t gLookAngleA, gLookAngleB;
extern int32_t gLookSpeedA, gLookSpeedB;
extern int32_t gLookTargetA, gLookTargetB;
extern int32_t gLookHold;

// Cockpit body slide: 0 in, 1 out, 2 and 4 sliding out, 3 and 5 sliding in; position 0 out .. 1000 in.
extern int16_t gCockpitSlideState;
extern int32_t gCockpitSlidePos;
// The cockpit body's sway: the ship's previous rotation speeds and the three sway angles (not saved).
extern int32_t gCockpitSwayLast[3];
extern int32_t gCockpitSway[3];

// Display switches.
extern int32_t gGridOn; // the cockpit grid is shown while set
extern int32_t gHUDVisible; // cross-hair, lock cursors, tracking triangles and collision arrows
extern int32_t gScannerOn;

// Message and nav-map animations: 0 idle, 1 opening, 2 shown, 3 closing, 4 requested (messages only).
extern int32_t gMessageState;
extern int32_t gMessageStart;
extern int32_t gMessageDuration; // ms; 0 until replaced
extern int32_t gNavMapState;
extern int32_t gNavMapStart;

// Two saved words without further effect: a switch the flight keys toggle, and a value kept at 9.
extern int16_t gFlightSwitch;
extern int32_t gCockpitWord9;

// Targeting: 0 off, 1 searching under the cross-hair, 2 locking, 3 locked, 4 searching the nearest hostile.
extern int16_t gLockState;
extern int32_t gLockDeadline;
extern SAObject* gTarget;

// Warnings, alerts and the ticker.
constexpr int32_t kWarnMissile = 2;
constexpr int32_t kWarnLocking = 7;
constexpr int32_t kWarnTargeting = 17;
extern uint32_t gWarnings;
extern int32_t gAlertAnnounced; // 0 none, 1 hostile nearby, 2 missile aimed at the player
constexpr int kStaticTextChars = 14;
extern int32_t gTickerActive;
extern int32_t gTickerStart;
extern int32_t gTickerWidth;
extern char gStaticText[kStaticTextChars + 1];
extern int32_t gStaticTextChanged;
extern HUDPenSet<2> gTickerPens; // background, text

// Scanner and nav-map radar.
constexpr int kScannerPens = 17;
extern int32_t gScannerRange;
extern int32_t gScannerRangeGoal;
extern int32_t gScannerAutoRange;
extern uint32_t gScannerFlags; // bit 1 freezes the scanner
extern SAObject* gScannerBlinkTarget;
extern int16_t gScannerBlinkCount;
extern int32_t gScannerBlinkTime;
extern HUDPenSet<kScannerPens> gScannerPens;
extern HUDPenSet<kScannerPens> gNavMapPens;

// Status bars.
extern int16_t gMissileType; // -1 none
extern int32_t gMissileCount;
extern int32_t gBayDoorStatus;
extern int16_t gBayDoorContent[2]; // the bay-door indicator's two values; the count follows
extern int32_t gBayDoorCount;
extern int32_t gLaserLowSent;
extern int32_t gShieldLowSent;
extern int32_t gTurboStart; // 0 none
extern int32_t gEngaged; // not reset at flight start
extern HUDPenSet<2> gStatusPens; // green, red

// Target monitor.
extern int32_t gInLaserRange;
extern int32_t gMonitorBlank;
extern int32_t gMonitorDistance;
extern HUDPenSet<5> gMonitorPens; // far hostile, far other, near hostile, near other, background

// The cockpit displays that scripts switch and fill: the three-part message panel, the camera display,
// the navigation map, the static status text, the tracking aim and the radar. These functions only move
// the displays' state and fill their texture; the cockpit animates and draws them every frame.

// HUD element slots of the panels, the texture they share and the cuts their instances fly in and out on.
constexpr int32_t kMessagePanelSlot = 15; // and the two after it
constexpr int32_t kNavMapSlot = 20; // and the two after it
constexpr int32_t kCamDisplaySlot = 23;
constexpr int32_t kPanelBodies[3] = {258, 60, 482};
constexpr int32_t kCamDisplayBody = 260;
constexpr int32_t kPanelTexture = 61;
constexpr int32_t kRadarTexture = 66;
constexpr int32_t kPanelInCut = 800;
constexpr int32_t kPanelOutCut = 802;
constexpr int32_t kMessageDurationDefault = 20000;

// Panel states.
constexpr int32_t kPanelComingIn = 1;
constexpr int32_t kPanelGoingOut = 3;
constexpr int32_t kPanelNewTextGoingOut = 4;

// When the camera display last changed.
extern int32_t gCamDisplayTime;

// The pen of the bitmap's palette nearest to the colour: the smallest sum of squared differences, the
// lower index on a tie, an exact match ending the search. 0 for a bitmap without a palette.
int16_t SA_TexturePen(const RBM* bitmap, int32_t red, int32_t green, int32_t blue);

// A text flies the message panel in (or is written on it when it is shown); null flies it out.
void SA_DisplayMessage(const char* text);
void SA_DisplayMessageWithDuration(const char* text, int32_t ms);
// A text shows the camera display with it; null hides the display.
void SA_DisplayCameraMessage(const char* text);
// Flies the navigation map in (on) or out, and clears its texture when on.
void SA_DisplayNavMap(int32_t on);
// The static text: its first 14 characters, empty for null. The caller is answered 0.
void SA_DisplayStaticText(int32_t slot, int32_t handle, const char* text);
// Locks the target lock on the object, or loses it for null. Answers the object's id.
int32_t SA_SetTrackingAim(SAObject* object);
// The radar texture is drawn while on; switching it off clears the texture.
void SA_DrawRadar(int32_t on);
