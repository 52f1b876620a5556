/*
 * Holds the cockpit's shared state and carries out the scripts' requests to show, fill or hide its
 * displays. A request compares the element's shown flag with what is wanted, records a state and
 * start time for the animated panels, starts their cuts and redraws the texture. The message
 * panel, camera display and navigation map write to the same texture, so the latest request
 * determines what it holds.
 */
#include "world/cockpit_displays.h"

#include <cstring>
#include "engine3d/services.h"
#include "graphics2d/services.h"
#include "script/services.h"
#include "world/hooks.h"
#include "world/object_base.h"

B3DInstance* gCockpitCamera = nullptr;
B3DInstance* gCockpitLights[kCockpitLights] = {};
HUDElement gHUDElements[kHUDElements] = {};

int32_t gHitShakeEnd = 0;
int32_t gControlShakeEnd = 0;

Fixed gLookRotation[9] = {};
int32_t gLookAngleA = 0, gLookAngleB = 0;
int32_t gLookSpeedA = 0, gLookSpeedB = 0;
int32_t gLookTargetA = 0, gLookTargetB = 0;
int32_t gLookHold = 0;

int16_t gCockpitSlideState = 0;
int32_t gCockpitSlidePos = 0;
int32_t gCockpitSwayLast[3] = {};
int32_t gCockpitSway[3] = {};

int32_t gGridOn = 0;
int32_t gHUDVisible = 1;
int32_t gScannerOn = 1;

int32_t gMessageState = 0;
int32_t gMessageStart = 0;
int32_t gMessageDuration = 0;
int32_t gNavMapState = 0;
int32_t gNavMapStart = 0;

int16_t gFlightSwitch = 1;
int32_t gCockpitWord9 = 9;

int16_t gLockState = 0;
int32_t gLockDeadline = 0;
SAObject* gTarget = nullptr;

uint32_t gWarnings = 0;
int32_t gAlertAnnounced = 0;
int32_t gTickerActive = 0;
int32_t gTickerStart = 0;
int32_t gTickerWidth = 0;
char gStaticText[kStaticTextChars + 1] = {};
int32_t gStaticTextChanged = 0;
HUDPenSet<2> gTickerPens = {};

// Range and goal start out equal, so there is no difference between them to close at first.
int32_t gScannerRange = 10000000;
int32_t gScannerRangeGoal = 10000000;
int32_t gScannerAutoRange = 1;
uint32_t gScannerFlags = 0;
SAObject* gScannerBlinkTarget = nullptr;
int16_t gScannerBlinkCount = 0;
int32_t gScannerBlinkTime = 0;
HUDPenSet<kScannerPens> gScannerPens = {};
HUDPenSet<kScannerPens> gNavMapPens = {};

int16_t gMissileType = -1;
int32_t gMissileCount = 0;
int32_t gBayDoorStatus = 0;
int16_t gBayDoorContent[2] = {};
int32_t gBayDoorCount = 0;
int32_t gLaserLowSent = 0;
int32_t gShieldLowSent = 0;
int32_t gTurboStart = 0;
int32_t gEngaged = 0;
HUDPenSet<2> gStatusPens = {};

int32_t gInLaserRange = 0;
int32_t gMonitorBlank = 0;
int32_t gMonitorDistance = 0;
HUDPenSet<5> gMonitorPens = {};
int32_t gCamDisplayTime = 0;

namespace {
constexpr const char* kMessageNames[3] = {"I_MESSAGE1", "I_MESSAGE2", "I_MESSAGE3"};
constexpr const char* kNavMapNames[3] = {"I_NAVMAP1", "I_NAVMAP2", "I_NAVMAP3"};
constexpr Fixed kCamDisplayDistance = 300; // raw 16.16 units, as the cockpit's panels use
constexpr int16_t kPanelTextInset = 2;
constexpr uint32_t kPanelTextStyle = 1;

// Flies the three panels of the first slot in on rows 1..3 of the fly-in cut and shows them.
void fly_in(int32_t firstSlot, const char* const names[3])
{
    // Cut rows count from 1 while slots count from 0, hence k + 1 below. The slot passed in is the
    // first of three consecutive ones.
    J3DCut* cut = J3D_LoadCut(kPanelInCut);
    for (int32_t k = 0; k < 3; ++k) {
        J3D_JobStart(SA_HudElementInstance(firstSlot + k), cut, k + 1);
        SA_ShowHudElement(firstSlot + k, kPanelBodies[k], names[k]);
    }
}

// Stops the three panels' jobs and puts them on rows 1..3 of the fly-out cut.
void fly_out(int32_t firstSlot)
{
    J3DCut* cut = J3D_LoadCut(kPanelOutCut);
    for (int32_t k = 0; k < 3; ++k) {
        B3DInstance* panel = SA_HudElementInstance(firstSlot + k);
        // A panel may still be running its fly-in job, so that is stopped before the fly-out job
        // starts.
        if (panel)
            J3D_JobStop(panel);
        J3D_JobStart(panel, cut, k + 1);
    }
}

void rebuild_collision_models(int32_t firstSlot)
{
    for (int32_t k = 0; k < 3; ++k)
        if (B3DInstance* panel = SA_HudElementInstance(firstSlot + k))
            B3D_BuildCollisionModel(panel, 0);
}

// Fills the panel texture with the dark pen and writes the text on it in the light pen.
void fill_panel_texture(const char* text)
{
    // A successful lock with 1 must be matched by the call with 0 at the end; a null bitmap means
    // there is nothing to draw on or to release.
    RBM* bitmap = R3D_LockTexture(kPanelTexture, 1);
    if (!bitmap)
        return;
    // Pens are looked up in the texture's own palette on each call, so the colours follow whatever
    // palette it has.
    const int16_t dark = SA_TexturePen(bitmap, 1, 1, 1);
    const int16_t light = SA_TexturePen(bitmap, 255, 255, 255);
    RBM_RectFill(bitmap, 0, 0, bitmap->width, bitmap->height, dark);
    // Null text leaves the panel plain dark, which is how the navigation map gets its cleared
    // background.
    if (text)
        SA_DrawTextBlock(gFontOcr9_12, bitmap, text, kPanelTextInset, kPanelTextInset, bitmap->width, light,
            kPanelTextStyle);
    R3D_LockTexture(kPanelTexture, 0);
}
} // namespace

int16_t SA_TexturePen(const RBM* bitmap, int32_t red, int32_t green, int32_t blue)
{
    // Without a palette there is nothing to match a colour against, so callers get pen 0 and need
    // no check of their own.
    if (!bitmap || !bitmap->palette)
        return 0;
    return static_cast<int16_t>(
        RBM_NearestPen(bitmap->palette, 0, RBM_PaletteCount256(bitmap->palette), red, green, blue));
}

// Every call restarts the clock and resets the duration, even one with null text. A hidden panel
// is flown in; a shown one keeps its place and only gets the new text, except that a panel on its
// way out is marked with kPanelNewTextGoingOut. Null text on a hidden panel changes nothing but
// the two times.
void SA_DisplayMessage(const char* text)
{
    const int32_t now = SA_Now();
    gMessageStart = now;
    gMessageDuration = kMessageDurationDefault;
    const bool shown = SA_HudElementShown(kMessagePanelSlot);
    if (!text) {
        if (shown) {
            gMessageState = kPanelGoingOut;
            fly_out(kMessagePanelSlot);
        }
        return;
    }
    if (!shown) {
        gMessageState = kPanelComingIn;
        fly_in(kMessagePanelSlot, kMessageNames);
    } else if (gMessageState == kPanelGoingOut) {
        // The text is still written to the texture below at once; the state only records that a
        // message arrived during the fly-out.
        gMessageState = kPanelNewTextGoingOut;
    }
    rebuild_collision_models(kMessagePanelSlot);
    fill_panel_texture(text);
}

void SA_DisplayMessageWithDuration(const char* text, int32_t ms)
{
    SA_DisplayMessage(text);
    // This has to follow the call, which sets the duration to 20000; with the order reversed, a
    // requested 5000 would be lost.
    gMessageDuration = ms;
}

// Unlike the message panel, this display has no fly-in or state: it is placed, shown and sized
// only when it goes from hidden to shown. A further text just redraws the texture and renews the
// time.
void SA_DisplayCameraMessage(const char* text)
{
    gCamDisplayTime = SA_Now();
    const bool shown = SA_HudElementShown(kCamDisplaySlot);
    if (!text) {
        if (shown)
            SA_HideHudElement(kCamDisplaySlot);
        return;
    }
    if (!shown) {
        if (B3DInstance* display = SA_HudElementInstance(kCamDisplaySlot)) {
            B3D_InstSetPos(display, 0, 0, kCamDisplayDistance);
            B3D_InstSetRot(display, 0, 0, 0);
        }
        SA_ShowHudElement(kCamDisplaySlot, kCamDisplayBody, "I_CAMDISPLAY");
        // The display's parts keep their proportion to a display of the panels' size.
        if (B3DInstance* display = SA_HudElementInstance(kCamDisplaySlot))
            B3D_InstSetSize(display, kCamDisplayDistance);
    }
    fill_panel_texture(text);
}

void SA_DisplayNavMap(int32_t on)
{
    // Switching on a map that is already shown leaves its state and start time alone but clears
    // the texture again. Switching off a hidden map does nothing.
    const bool shown = SA_HudElementShown(kNavMapSlot);
    if (on) {
        if (!shown) {
            gNavMapState = kPanelComingIn;
            gNavMapStart = SA_Now();
            fly_in(kNavMapSlot, kNavMapNames);
        }
        rebuild_collision_models(kNavMapSlot);
        fill_panel_texture(nullptr);
    } else if (shown) {
        gNavMapState = kPanelGoingOut;
        gNavMapStart = SA_Now();
        fly_out(kNavMapSlot);
    }
}

void SA_DisplayStaticText(int32_t slot, int32_t handle, const char* text)
{
    // strncpy adds no terminator when the text has 14 characters or more. Clearing all 15 bytes
    // first keeps the last one zero, so the stored text always ends, and shorter texts leave no
    // remains of the previous one.
    std::memset(gStaticText, 0, sizeof gStaticText);
    if (text)
        std::strncpy(gStaticText, text, kStaticTextChars);
    // The change is flagged for null and for an unchanged text as well, and the caller gets its
    // answer in every case.
    gStaticTextChanged = 1;
    SE_ReplyToCaller(slot, handle, 0);
}

// The numbers match the states of gLockState: 3 is locked, and 1 goes back to searching under the
// cross-hair rather than switching targeting off. Null answers 0.
int32_t SA_SetTrackingAim(SAObject* object)
{
    if (object)
        SA_SetTargetLock(3, object);
    else
        SA_SetTargetLock(1, nullptr);
    return object ? object->id : 0;
}

void SA_DrawRadar(int32_t on)
{
    // The switch is stored before the texture is touched, so it holds even when the lock fails.
    // Switching on draws nothing here; only switching off clears the old picture.
    gScannerOn = on;
    if (on)
        return;
    RBM* bitmap = R3D_LockTexture(kRadarTexture, 1);
    if (!bitmap)
        return;
    RBM_RectFill(
        bitmap, 0, 0, static_cast<int16_t>(bitmap->width - 1), static_cast<int16_t>(bitmap->height - 1), 0);
    R3D_LockTexture(kRadarTexture, 0);
}
