/*
 * Keeps the cockpit's own 3-D scene in step with the player ship and drives the HUD elements in
 * it. Each element slot owns one instance for as long as the scene is open; showing a slot gives
 * that instance a body and links it into the scene, and hiding unlinks it again without freeing
 * it. The per-frame steps communicate through globals: state numbers for slide, messages and nav
 * map, and gLookRotation, which has to be built before the shake step combines it into the camera.
 * FLY_ResetFlightState drops the scene's pointers without freeing, so it must run while no cockpit
 * scene is open.
 */
#include "flight/cockpit.h"

#include <algorithm>

#include "engine3d/services.h"
#include "flight/scanner.h"
#include "flight/targeting.h"
#include "flight/warnings.h"
#include "graphics2d/services.h"
#include "system/services.h"
#include "world/services.h"

namespace {
constexpr uint32_t kVideoOrientation = 0x2000000; // the display shows the orientation element
constexpr uint32_t kSunLightFlag = 0x800000;
constexpr float kCockpitNear = 0.01f;

// The three instances of an animated frame (messages or nav map) run their rows of one cut together.
constexpr int kFrameParts = 3;
// A message frame plays the open cut once, repeats the show cut while it stays up, and plays the
// close cut before it is hidden.
constexpr int32_t kOpenCut = 800;
constexpr int32_t kShowCut = 801;
constexpr int32_t kCloseCut = 802;

// Callers may pass any slot number: one outside 0 to kHUDElements - 1 gives null, which they test
// once.
HUDElement* element(int16_t slot)
{
    return slot >= 0 && slot < kHUDElements ? &gHUDElements[slot] : nullptr;
}

B3DInstance* shown_instance(int16_t slot)
{
    HUDElement* e = element(slot);
    return e && e->shown ? e->instance : nullptr;
}

// A missing instance counts as not running, so a frame with a failed allocation can still become
// idle and move on to its next state.
bool running_job(const B3DInstance* record)
{
    return record && (record->job.flags & J3DJ_RUNNING) && !(record->job.flags & J3DJ_ENDED);
}

bool frame_idle(int16_t first)
{
    for (int16_t k = 0; k < kFrameParts; ++k)
        if (running_job(gHUDElements[first + k].instance))
            return false;
    return true;
}

// The cut is loaded once and shared; the instance in slot first + k plays row k + 1, so the parts
// must sit in consecutive slots in row order.
void run_frame_cut(int16_t first, int32_t cutNumber)
{
    J3DCut* cut = J3D_LoadCut(cutNumber);
    for (int16_t k = 0; k < kFrameParts; ++k)
        if (B3DInstance* record = gHUDElements[first + k].instance)
            J3D_JobStart(record, cut, k + 1);
}

void hide_frame(int16_t first)
{
    for (int16_t k = 0; k < kFrameParts; ++k)
        HUD_HideElement(static_cast<int16_t>(first + k));
}

// Taken by reference so that the owner's pointer is cleared too and a second call does nothing.
void free_record(B3DInstance*& record)
{
    if (record)
        B3D_InstFree(record);
    record = nullptr;
}

// 16.16 product rounded to nearest.
int32_t fix_round(int64_t a, int64_t b)
{
    // The product needs 64 bits before the shift. Adding half a unit rounds: 3 times 0x8000 is
    // 98304, plus 32768 is 131072, which shifts to 2. Exact halves go upward, so -1.5 becomes -1.
    return static_cast<int32_t>((a * b + 0x8000) >> 16);
}

// Moves one look angle towards its target, then lets the target itself drift back to 0, so the
// view recentres once nobody renews the target. Speed is signed and carries over between frames.
void chase_look(int32_t& angle, int32_t& speed, int32_t& target, int32_t dt)
{
    int32_t s = 0;
    int32_t d = 0;
    if (target > angle) {
        SA_ComputeTravel(target - angle, speed, kFixedOne, &s, &d, dt);
        speed = s;
        angle = std::min(angle + d, target);
    } else if (target < angle) {
        // SA_ComputeTravel is given a positive distance in both branches, so the downward case
        // negates the speed going in and again coming out.
        SA_ComputeTravel(angle - target, -speed, kFixedOne, &s, &d, dt);
        speed = -s;
        angle = std::max(angle - d, target);
    }
    // The target falls by 65536 in 3000 ms; a 30 ms frame takes off 655. The clamps below stop it
    // at 0 instead of letting it swing to the other side.
    const int32_t relax = static_cast<int32_t>((static_cast<int64_t>(dt) << 16) / 3000);
    if (target > 0)
        target = std::max(target - relax, 0);
    else if (target < 0)
        target = std::min(target + relax, 0);
}

// The shake's scale of an amplitude for t ms of shake left: 0 at t = 0 up to the whole at 1000.
int32_t shake_scale(int32_t a, int32_t t)
{
    if (t >= 1000)
        return a;
    // Works out as a * t / 1000: for a = 512 and t = 250 the first term is -128 and the second
    // 256, giving 128.
    return static_cast<int32_t>(static_cast<int64_t>(a) * (2 * t - 1000) / 2000 + a / 2);
}

// Yields 0 to 63. The callers centre it themselves: 16 * g - 512 runs from -512 to 496, and 32 * g
// - 1024 from -1024 to 992.
int32_t shake_random()
{
    return SYS_Rand() & 63;
}
} // namespace

B3DScene* HUD_CockpitScene()
{
    return gSceneSlots ? gSceneSlots->scenes[SCENE_COCKPIT] : nullptr;
}

SAObject* HUD_PlayerShip()
{
    return gObjectBase ? gObjectBase->playerShip : nullptr;
}

bool HUD_InCockpitView()
{
    SAObject* ship = HUD_PlayerShip();
    // A ship from HUD_PlayerShip proves that gObjectBase is set, so it is read here without a
    // test.
    return ship && !gObjectBase->cameraObject && SA_IsInSector(ship);
}

void HUD_OpenCockpitScene(int32_t enable)
{
    // An open scene is left alone, so calling this twice neither leaks the first scene nor
    // replaces its elements.
    if (!gSceneSlots || HUD_CockpitScene())
        return;
    B3DScene* scene = B3D_SceneAlloc();
    if (!scene)
        return;
    gSceneSlots->scenes[SCENE_COCKPIT] = scene;
    if ((gCockpitCamera = B3D_CameraAlloc())) {
        B3D_CameraAddToScene(gCockpitCamera, scene);
        B3D_InstSetPos(gCockpitCamera, 0, 0, 0);
        B3D_InstSetRot(gCockpitCamera, 0, 0, 0);
    }
    scene->deviceScale = kCockpitNear;
    if (enable && !(scene->flags & B3DSF_ENABLED))
        B3D_SceneEnable(scene);
    // Every slot starts hidden, its instance outside the scene. A slot left without an instance
    // stays hidden, because HUD_ShowElement refuses it.
    for (HUDElement& e : gHUDElements)
        e = {0, B3D_InstAlloc(), kNoBody};
    // The lights are only prepared here; HUD_UpdateSunLights links one into the scene when there
    // is a sun for it to follow.
    for (B3DInstance*& light : gCockpitLights) {
        if (!(light = B3D_LightAlloc()))
            continue;
        B3D_InstSetPos(light, 0, 0, kFixedOne);
        B3D_LightSetColor(light, 128, 128, 128);
        light->flags |= kSunLightFlag;
        B3D_InstSetRot(light, 0, 0, 0);
    }
}

void HUD_CloseCockpitScene()
{
    B3DScene* scene = HUD_CockpitScene();
    if (!scene)
        return;
    // The elements have to leave the scene before their records are freed, or B3D_SceneFree would
    // free the same instances again.
    for (int16_t slot = 0; slot < kHUDElements; ++slot)
        HUD_HideElement(slot);
    // The scene frees what is in it; the hidden elements and idle lights are freed here, so the cockpit
    // leaves nothing behind.
    for (HUDElement& e : gHUDElements) {
        free_record(e.instance);
        e = {0, nullptr, kNoBody};
    }
    for (B3DInstance*& light : gCockpitLights) {
        if (light && light->scene == scene)
            B3D_InstDeleteFromScene(light, scene);
        free_record(light);
    }
    B3D_SceneFree(scene);
    // The camera was still linked into the scene and went with it, so its pointer is only cleared.
    gCockpitCamera = nullptr;
    gSceneSlots->scenes[SCENE_COCKPIT] = nullptr;
}

void FLY_ResetFlightState()
{
    const int32_t now = SA_Now();
    // Ending both shakes at the present moment leaves no time over, so the flight starts steady
    // whatever the clock reads.
    gHitShakeEnd = gControlShakeEnd = now;
    gLookAngleA = gLookAngleB = gLookSpeedA = gLookSpeedB = gLookTargetA = gLookTargetB = gLookHold = 0;
    std::fill(std::begin(gLookRotation), std::end(gLookRotation), 0);
    // The pointers are overwritten, not freed: start_flight calls this before make_scenes
    // allocates the new instances, and the reverse order would lose them.
    for (HUDElement& e : gHUDElements)
        e = {};
    gCockpitCamera = nullptr;
    std::fill(std::begin(gCockpitLights), std::end(gCockpitLights), nullptr);
    gCockpitSlideState = 0;
    gCockpitSlidePos = 0;
    std::fill(std::begin(gCockpitSwayLast), std::end(gCockpitSwayLast), 0);
    std::fill(std::begin(gCockpitSway), std::end(gCockpitSway), 0);
    gGridOn = 0;
    gMessageState = gMessageStart = gMessageDuration = gNavMapState = gNavMapStart = 0;
    gHUDVisible = 1;
    gScannerOn = 1;
    gLockState = 0;
    gLockDeadline = 0;
    gTarget = nullptr;
    gWarnings = 0;
    gAlertAnnounced = 0;
    gAlertLevel = 0;
    gTickerPens.key = 0;
    gScannerRange = gScannerRangeGoal = 10000000;
    gScannerAutoRange = 1;
    gScannerFlags = 0;
    gScannerBlinkTarget = nullptr;
    gScannerBlinkCount = 0;
    gScannerBlinkTime = 0;
    gScannerPens.key = 0;
    gNavMapPens.key = 0;
    gMissileType = -1;
    gMissileCount = 0;
    gBayDoorStatus = gBayDoorCount = 0;
    gBayDoorContent[0] = gBayDoorContent[1] = 0;
    gLaserLowSent = gShieldLowSent = gTurboStart = 0;
    gInLaserRange = 0;
    gFlightSwitch = 1;
    gCockpitWord9 = 9;
}

void HUD_ShowElement(int16_t slot, int32_t body, const char* name)
{
    HUDElement* e = element(slot);
    B3DScene* scene = HUD_CockpitScene();
    if (!e || !e->instance || !scene)
        return;
    // Callers may ask for the same body every frame; the instance then stays linked and its
    // running job is not disturbed.
    if (e->shown && e->body == body)
        return;
    // A shown instance is unlinked first, so its body is exchanged while it is outside the scene.
    if (e->shown)
        HUD_HideElement(slot);
    B3D_InstSetBody(e->instance, body);
    e->instance->name = B3D_ReplaceName(e->instance->name, name);
    B3D_InstAddToScene(e->instance, scene);
    e->body = body;
    e->shown = 1;
}

// The slot keeps its instance for the next show. Hiding a hidden slot is harmless, which lets the
// update steps call this each frame.
void HUD_HideElement(int16_t slot)
{
    HUDElement* e = element(slot);
    if (!e)
        return;
    if (e->shown && e->instance && e->instance->scene)
        B3D_InstDeleteFromScene(e->instance, e->instance->scene);
    e->body = kNoBody;
    e->shown = 0;
}

void HUD_SetElementState(int16_t slot, int32_t effect)
{
    if (B3DInstance* record = shown_instance(slot))
        B3D_InstSetOverrideEffect(record, effect);
}

B3DInstance* HUD_ElementInstance(int16_t slot)
{
    return shown_instance(slot);
}

int32_t HUD_IsElementShown(int16_t slot)
{
    return slot >= 0 && slot < kHUDElements && gHUDElements[slot].shown ? 1 : 0;
}

void HUD_SetShakeEnd(int32_t time)
{
    gControlShakeEnd = time;
}

void HUD_SetHitShakeEnd(int32_t time)
{
    gHitShakeEnd = time;
}

void HUD_SlideCockpitOut()
{
    gHUDVisible = 0;
    // State 1 is the out position, where HUD_UpdateCockpitBody sets the slide to 0 and hides the
    // body; the gradual way out runs through states 2 and 4.
    gCockpitSlideState = 1;
}

void HUD_UpdateOrientation()
{
    if (!HUD_InCockpitView()) {
        HUD_HideElement(HUD_ORIENT);
        return;
    }
    HUDElement& e = gHUDElements[HUD_ORIENT];
    if (!e.shown) {
        HUD_ShowElement(HUD_ORIENT, 24, "I_ORIENT");
        if (e.instance)
            B3D_InstSetSize(e.instance, 1000);
    }
    if (e.instance) {
        // The element is held at a fixed place ahead of the scene's origin. Looking around turns
        // the camera, not the element, so it stays put relative to the cockpit.
        B3D_InstSetRot(e.instance, 0, 0, 0);
        B3D_InstSetPos(e.instance, 0, 0, 200);
    }
}

void HUD_UpdateSunLights()
{
    B3DScene* scene = HUD_CockpitScene();
    int used = 0;
    SAObject* sector = gObjectBase ? gObjectBase->sectors[0] : nullptr;
    for (ListNode* node = sector ? SYS_FirstNode(SA_Contents(sector)) : nullptr;
         node && used < kCockpitLights; node = SYS_NextNode(node)) {
        SAObject* sun = SA_ObjectOf(node);
        if (sun->mainType != SAC_SUN)
            continue;
        // The light is used up even when the sun has no source to copy, which keeps the pairing of
        // suns and lights in list order. Suns beyond kCockpitLights are ignored.
        B3DInstance* light = gCockpitLights[used++];
        auto* data = static_cast<SASunData*>(sun->classData);
        const B3DInstance* source = data && data->light ? data->light : sun->inst;
        if (!light || !source || !scene)
            continue;
        // The cockpit camera sits at the origin of its scene, so the source's view position can
        // serve directly as the light's position there.
        std::copy(std::begin(source->viewPosition), std::end(source->viewPosition), light->position);
        std::copy(std::begin(source->lightColor), std::end(source->lightColor), light->lightColor);
        if (!light->scene)
            B3D_InstAddToScene(light, scene);
    }
    // Lights left over, for instance after a change to a sector with fewer suns, are unlinked but
    // kept for later.
    for (int i = used; i < kCockpitLights; ++i)
        if (B3DInstance* light = gCockpitLights[i]; light && scene && light->scene == scene)
            B3D_InstDeleteFromScene(light, scene);
}

void HUD_UpdateGrid(int32_t on)
{
    if (!HUD_InCockpitView()) {
        HUD_HideElement(HUD_GRID);
        return;
    }
    constexpr Fixed kGridSize = 72000;
    HUDElement& e = gHUDElements[HUD_GRID];
    const B3DInstance* ship = HUD_PlayerShip()->inst;
    if (e.instance && ship) {
        B3D_InstSetSize(e.instance, kGridSize);
        const Fixed* p = ship->position;
        const Fixed* m = ship->rotation;
        // Expresses the world's origin in the ship's axes at a hundredth of the distance: an
        // unturned ship at x = 5000 puts the grid at x = -50. The grid thus appears to stay in the
        // world while the ship moves through it.
        for (int k = 0; k < 3; ++k)
            e.instance->position[k]
                = -(fix_round(p[0], m[3 * k]) + fix_round(p[1], m[3 * k + 1]) + fix_round(p[2], m[3 * k + 2]))
                / 100;
        // The transpose of a rotation is its inverse, so the grid turns against the ship.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                e.instance->rotation[3 * r + c] = m[3 * c + r];
    }
    if (on && !e.shown) {
        HUD_ShowElement(HUD_GRID, 481, "I_GRID1");
        if (e.instance)
            B3D_InstSetSize(e.instance, kGridSize);
    } else if (!on) {
        HUD_HideElement(HUD_GRID);
    }
}

void HUD_UpdateCockpitBody()
{
    SAObject* ship = HUD_PlayerShip();
    // The body also stays up while the ship is inside a container, provided that container is
    // itself in a sector.
    if (!ship || !(SA_IsInSector(ship) || (ship->container && SA_IsInSector(ship->container)))) {
        HUD_HideElement(HUD_COCKPIT);
        return;
    }
    const int32_t dt = SA_FrameDelay();
    const SATypeRecord* type = SA_ObjectType(ship);
    const int32_t body = type ? static_cast<int16_t>(type->ship.cockpitBody) : kNoBody;
    bool show = true;
    // State 0 is fully in and 1 fully out; 2 and 4 move out, 3 and 5 move in, over 1000 ms. The
    // frame that reaches 0 still shows the body, and the next one, in state 1, hides it.
    switch (gCockpitSlideState) {
    case 0:
        gCockpitSlidePos = 1000;
        break;
    case 1:
        gCockpitSlidePos = 0;
        show = false;
        break;
    case 2:
    case 4:
        if ((gCockpitSlidePos -= dt) < 0) {
            gCockpitSlidePos = 0;
            gCockpitSlideState = 1;
        }
        break;
    case 3:
    case 5:
        if ((gCockpitSlidePos += dt) > 1000) {
            gCockpitSlidePos = 1000;
            gCockpitSlideState = 0;
        }
        break;
    default:
        show = false;
        break;
    }
    HUDElement& e = gHUDElements[HUD_COCKPIT];
    if (!show) {
        HUD_HideElement(HUD_COCKPIT);
    } else {
        // A ship type with another cockpit body forces a hide and a new show, so the collision
        // model is rebuilt for the new body and not on every frame.
        if (e.shown && e.instance && e.instance->bodyNumber != body)
            HUD_HideElement(HUD_COCKPIT);
        if (!e.shown) {
            HUD_ShowElement(HUD_COCKPIT, body, "I_COCKPIT");
            if (e.shown)
                B3D_BuildCollisionModel(e.instance, 0);
        }
    }
    const int32_t speeds[3] = {ship->yawSpeed, ship->pitchSpeed, ship->rollSpeed};
    constexpr int32_t kSwayDivisor[3] = {8, 4, 8};
    int32_t angles[3];
    // The sway follows changes of turning speed, not the speed itself, so a steady turn lets the
    // cockpit settle. A yaw speed rising by 800 adds 100, and a 50 ms frame keeps nine tenths of
    // that, 90. From 500 ms on the factor would turn negative, hence the reset to 0.
    for (int k = 0; k < 3; ++k) {
        gCockpitSway[k] += (speeds[k] - gCockpitSwayLast[k]) / kSwayDivisor[k];
        gCockpitSwayLast[k] = speeds[k];
        gCockpitSway[k]
            = dt >= 500 ? 0 : static_cast<int32_t>(static_cast<int64_t>(gCockpitSway[k]) * (500 - dt) / 500);
        angles[k] = gCockpitSway[k];
    }
    if (!e.instance)
        return;
    B3D_InstSetRot(e.instance, angles[0], angles[1], angles[2]);
    Fixed depth;
    if (gCockpitSlidePos >= 1000)
        depth = 1800;
    else if (gCockpitSlidePos <= -1000)
        depth = -9800;
    else
        depth = static_cast<Fixed>(static_cast<int64_t>(11600) * 2 * gCockpitSlidePos / 4000 - 4000);
    B3D_InstSetPos(e.instance, 0, 0, depth);
}

void HUD_UpdateLookAngles()
{
    // A hold freezes the angles and also stops the targets from drifting back. The matrix is still
    // rebuilt, so angles set from elsewhere take effect.
    if (!gLookHold) {
        const int32_t dt = SA_FrameDelay();
        chase_look(gLookAngleA, gLookSpeedA, gLookTargetA, dt);
        chase_look(gLookAngleB, gLookSpeedB, gLookTargetB, dt);
    }
    SYS_FixMatrixFromAngles(gLookRotation, gLookAngleA, gLookAngleB, 0);
}

void HUD_UpdateMessageElements()
{
    if (!gHUDElements[HUD_MESSAGE1].shown)
        return;
    const int32_t now = SA_Now();
    const bool idle = frame_idle(HUD_MESSAGE1);
    // The states run 4, 1, 2, 3, 0: waiting to open, opening, showing, closing, gone. Each waits
    // until all three parts have finished their cut, so the parts never drift apart.
    switch (gMessageState) {
    case 4:
        if (idle) {
            run_frame_cut(HUD_MESSAGE1, kOpenCut);
            gMessageStart = now;
            gMessageState = 1;
        }
        break;
    case 1:
        if (idle) {
            run_frame_cut(HUD_MESSAGE1, kShowCut);
            gMessageStart = now;
            gMessageState = 2;
        }
        break;
    case 2:
        // A duration of 0 means no time limit. On a timeout the show cut is stopped midway, so
        // that closing need not wait for its end.
        if (gMessageDuration != 0 && P_CmpTime(now, gMessageStart) > gMessageDuration) {
            for (int16_t k = 0; k < kFrameParts; ++k)
                if (B3DInstance* record = gHUDElements[HUD_MESSAGE1 + k].instance)
                    J3D_JobStop(record);
            run_frame_cut(HUD_MESSAGE1, kCloseCut);
            gMessageStart = now;
            gMessageState = 3;
        } else if (idle) {
            run_frame_cut(HUD_MESSAGE1, kShowCut);
            gMessageStart = now;
        }
        break;
    case 3:
        if (idle) {
            hide_frame(HUD_MESSAGE1);
            gMessageState = 0;
        }
        break;
    default:
        break;
    }
}

void HUD_UpdateNavMapElements()
{
    if (!gHUDElements[HUD_NAVMAP1].shown)
        return;
    const bool idle = frame_idle(HUD_NAVMAP1);
    // States 1 and 2 both lead into the repeating show cut; state 3 waits for the running cut to
    // end before the frame is hidden. The radar is tested afterwards, so it is drawn from the very
    // frame that enters state 2.
    if ((gNavMapState == 1 || gNavMapState == 2) && idle) {
        run_frame_cut(HUD_NAVMAP1, kShowCut);
        gNavMapStart = SA_Now();
        gNavMapState = 2;
    } else if (gNavMapState == 3 && idle) {
        hide_frame(HUD_NAVMAP1);
        gNavMapState = 0;
    }
    if (SAObject* ship = HUD_PlayerShip(); ship && gNavMapState == 2)
        HUD_DrawNavMapRadar(ship);
}

void HUD_UpdateShake()
{
    const int32_t now = SA_Now();
    int32_t t = 0;
    // The two shakes add up: 300 ms and 400 ms left make t = 700, seven tenths of full strength.
    // An end already passed is pulled up to now, so it never falls far behind the clock.
    for (int32_t* end : {&gHitShakeEnd, &gControlShakeEnd}) {
        const int32_t left = P_CmpTime(*end, now);
        if (left > 0)
            t += left;
        else
            *end = now;
    }
    SAObject* ship = HUD_PlayerShip();
    Fixed shake[9];
    if (t > 0 && HUD_InCockpitView()) {
        // Separate statements fix the order of the random draws, which C++ would leave open
        // between function arguments.
        const int32_t g1 = shake_random();
        const int32_t g2 = shake_random();
        SYS_FixMatrixFromAngles(shake, 0, shake_scale(16 * g1 - 512, t), shake_scale(16 * g2 - 512, t));
    } else {
        SYS_FixMatrixFromAngles(shake, 0, 0, 0);
    }
    // This runs without a shake too, with an unturned matrix, because it is how the look rotation
    // reaches the camera.
    if (gCockpitCamera)
        B3D_MatMul(gLookRotation, shake, gCockpitCamera->rotation);
    if (t > 0 && ship) {
        const int32_t g3 = shake_random();
        const int32_t g4 = shake_random();
        // The ship itself is jolted, whatever the view. The mask wraps the angle into one turn:
        // 100 - 1024 = -924 becomes 64612.
        ship->rotBeta = (ship->rotBeta + shake_scale(32 * g3 - 1024, t)) & 0xffff;
        ship->rotGamma = (ship->rotGamma + shake_scale(32 * g4 - 1024, t)) & 0xffff;
    }
}

void HUD_UpdateInstruments()
{
    if (gDisplay && (gDisplay->flags & kVideoOrientation))
        HUD_UpdateOrientation();
    HUD_UpdateSunLights();
    HUD_UpdateTargetCursor();
    HUD_UpdateGrid(gGridOn);
    HUD_UpdateCockpitBody();
    HUD_UpdateTrackingTriangles();
    HUD_UpdateCollisionWarning();
    HUD_UpdateTicker();
    // This has to come before HUD_UpdateShake, or the camera would show the look of the previous
    // frame.
    HUD_UpdateLookAngles();
    HUD_UpdateAlert();
    HUD_UpdateMessageElements();
    HUD_UpdateNavMapElements();
    HUD_UpdateShake();
}
