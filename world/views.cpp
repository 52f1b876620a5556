/*
 * Switches the player between cockpit, rear, identify and outer view, and marks which object is
 * the player's ship. The view functions mostly write shared state, namely the slide state, the
 * look angles and the HUD flag, which the cockpit reads when it draws. The camera object in
 * gObjectBase tells whether the outer view is on, and while it exists the identify views leave the
 * cockpit alone. The outer view starts from the player's ship, so SA_SetAsPlayerObject has to come
 * before it.
 */
#include "world/views.h"

#include "engine3d/services.h"
#include "world/hooks.h"
#include "world/object_base.h"
#include "world/object_classes.h"
#include "world/object_creation.h"
#include "world/object_removal.h"
#include "world/placement.h"

namespace {
constexpr int32_t kLookBack = 0x8000;
constexpr uint32_t kInstNotDrawn = 0x100000;
constexpr uint32_t kInstSoundMuted = 0x80000;
constexpr uint32_t kSpotlightFlags = 0x50;
constexpr Fixed kSpotlightRange = 500000;
constexpr int32_t kPlayerViewAngle = 0x4000;
// Negative, so the camera starts out gliding backwards along the ship's forward axis.
constexpr Fixed kCameraGlide = -2000;
constexpr uint32_t kMarkerFlags = 0x4040;
constexpr Fixed kMarkerOffset = 0x12000; // 1.125 sizes to each side
constexpr int32_t kMarkerSizeDivisor = 8;

// The outer view owns the slide state while its camera exists. Without an object base there is no
// outer view, and the state is set.
void set_cockpit(int16_t state, int32_t hudVisible)
{
    if (gObjectBase && gObjectBase->cameraObject)
        return;
    gCockpitSlideState = state;
    gHUDVisible = hudVisible;
}

SAObject* player_ship()
{
    return gObjectBase ? gObjectBase->playerShip : nullptr;
}

B3DScene* slot_scene(int index)
{
    return gSceneSlots ? gSceneSlots->scenes[index] : nullptr;
}

void enable(int index)
{
    if (B3DScene* scene = slot_scene(index))
        B3D_SceneEnable(scene);
}

void disable(int index)
{
    if (B3DScene* scene = slot_scene(index))
        B3D_SceneDisable(scene);
}

// Callers deal with 0 themselves, as it means no markers; other values than 1 and 2 share body
// 214.
int32_t marker_body(int32_t value)
{
    return value == 1 ? 30 : value == 2 ? 265 : 214;
}

// The marker has an eighth of the parent's size, so an offset of 1 + 1/8 sizes puts it right
// beside the parent. If no instance can be made, the marker is left out.
void add_marker(B3DInstance* parent, int32_t body, Fixed x)
{
    B3DInstance* marker = B3D_InstAlloc();
    if (!marker)
        return;
    B3D_InstSetBody(marker, body);
    B3D_InstSetSize(marker, parent->size / kMarkerSizeDivisor); // nothing for a marker of size 0
    B3D_InstAddToInst(marker, parent);
    B3D_InstSetPos(marker, x, 0, 0);
    B3D_InstSetRot(marker, 0, 0, 0);
    marker->glowBody = -1;
    marker->flags |= kMarkerFlags;
}
} // namespace

void SA_SetLookAngles(int32_t a, int32_t b)
{
    gLookTargetA = a;
    gLookTargetB = b;
}

// Set the targets first, as the jump goes to whatever they hold at this moment.
void SA_SnapLook(int32_t hold)
{
    gLookAngleA = gLookTargetA;
    gLookAngleB = gLookTargetB;
    gLookHold = hold;
}

void SA_SetExternalView(int32_t on)
{
    if (on) {
        enable(SCENE_GALAXY);
        enable(SCENE_SECTOR);
        enable(SCENE_COCKPIT);
    } else {
        disable(SCENE_GALAXY);
        disable(SCENE_SECTOR);
        disable(SCENE_COCKPIT);
    }
    disable(SCENE_CUT);
}

void SA_EnterOuterView(SAObject* subject)
{
    SAObject* ship = player_ship();
    if (!gObjectBase || gObjectBase->cameraObject || !ship || !ship->inst)
        return;
    SAObject* cam = SA_AllocObject(SAC_CAMERA, 0);
    // Stored before the test, so a failed allocation leaves null, the cockpit stays as it is and a
    // later call can try again.
    gObjectBase->cameraObject = cam;
    if (!cam)
        return;
    SACameraData* data = SA_CameraData(cam);
    data->count = 1;
    data->distance = kOuterViewDistance;
    if (subject == nullptr)
        subject = ship;
    data->viewed = subject;
    if (B3DInstance* inst = cam->inst) {
        inst->flags |= kInstNotDrawn;
        // Starts half the ship's size behind its centre: a size of 4000 puts the camera 2000 back
        // along the forward axis, which is in rotation[6] to [8].
        const Fixed half = ship->inst->size / 2;
        for (int i = 0; i < 3; ++i)
            inst->position[i] = ship->inst->position[i] - SYS_FixMul(ship->inst->rotation[6 + i], half);
        B3D_InstSetRot(inst, ship->rotAlpha, ship->rotBeta, ship->rotGamma);
        cam->glideX = SYS_FixMul(kCameraGlide, inst->rotation[6]);
        cam->glideY = SYS_FixMul(kCameraGlide, inst->rotation[7]);
        cam->glideZ = SYS_FixMul(kCameraGlide, inst->rotation[8]);
    }
    cam->rotAlpha = ship->rotAlpha;
    cam->rotBeta = ship->rotBeta;
    cam->rotGamma = ship->rotGamma;
    cam->speed = 0;
    cam->desiredSpeed = 0;
    cam->flags |= SAF_NOTOBSTACLE | SAF_NOAVOID | SAF_STEERING;
    SA_StartObject(subject->container, cam);
    // The player's ship is muted while it is seen from the cockpit, so its sound has to be let
    // through for the outside camera.
    ship->inst->flags &= ~kInstSoundMuted;
    // Written directly, because set_cockpit does nothing once the camera object exists.
    gCockpitSlideState = kCockpitOut;
}

void SA_LeaveOuterView()
{
    SAObject* cam = gObjectBase ? gObjectBase->cameraObject : nullptr;
    if (!cam)
        return;
    // The camera lets go of the object it views before it is freed.
    if (SACameraData* data = SA_CameraData(cam))
        data->viewed = nullptr;
    SA_FreeObject(cam);
    if (SAObject* ship = player_ship(); ship && ship->inst)
        ship->inst->flags |= kInstSoundMuted;
    gObjectBase->cameraObject = nullptr;
    gCockpitSlideState = kCockpitSlidingIn;
}

void SA_EnterIdentifyView()
{
    set_cockpit(kCockpitSlidingOut, 0);
}

void SA_SetIdentifyView()
{
    set_cockpit(kCockpitOut, 0);
}

void SA_LeaveIdentifyView()
{
    set_cockpit(kCockpitSlidingInAgain, 1);
}

void SA_ClearIdentifyView()
{
    set_cockpit(kCockpitIn, 1);
}

void SA_SetRearView(int32_t on)
{
    if (on) {
        SA_SlideCockpitOut();
        SA_SetLookAngles(kLookBack, 0);
        SA_SnapLook(1);
        return;
    }
    // The angles return to 0 at once and the hold ends at 0. In the outer view they are reset too,
    // but the slide state stays.
    SA_SetLookAngles(0, 0);
    SA_SnapLook(1);
    SA_SnapLook(0);
    set_cockpit(kCockpitSlidingInAgain, 1);
}

// Needs an object base. An earlier player's ship keeps its flags and its light until
// SA_ClearPlayerObject is called for it.
void SA_SetAsPlayerObject(SAObject* object)
{
    object->flags |= SAF_PLAYER;
    object->flags &= ~SAF_STEERING;
    SAShipData* ship = SA_ShipData(object);
    // A light that is already there is kept, so a repeated call does not make a second one.
    if (ship && !ship->spotlight) {
        if (B3DInstance* light = B3D_LightAlloc()) {
            B3D_LightSetColor(light, 255, 255, 255);
            light->flags |= kSpotlightFlags;
            B3D_InstSetPos(light, 0, 0, kFixedOne);
            light->lightAttenuation[0] = 0;
            light->lightAttenuation[1] = kFixedOne;
            light->lightAttenuation[2] = 0;
            light->lightRange = kSpotlightRange;
            B3D_InstSetName(light, "Ship Spotlight");
            ship->spotlight = light;
        }
    }
    object->viewAngle = kPlayerViewAngle;
    if (ship) {
        ship->friendMask = 0;
        ship->foeMask = 0;
    }
    if (object->inst)
        object->inst->flags |= kInstNotDrawn | kInstSoundMuted;
    gObjectBase->playerShip = object;
}

void SA_ClearPlayerObject(SAObject* object)
{
    object->flags &= ~SAF_PLAYER;
    object->flags |= SAF_STEERING;
    if (SAShipData* ship = SA_ShipData(object); ship && ship->spotlight) {
        B3D_InstFree(ship->spotlight);
        ship->spotlight = nullptr;
    }
    if (object->inst)
        object->inst->flags &= ~(kInstNotDrawn | kInstSoundMuted);
    // Clearing a former ship after a new one was set leaves the new one in place.
    if (gObjectBase->playerShip == object)
        gObjectBase->playerShip = nullptr;
}

void SA_SetSpecialParameter1(SAObject* object, int32_t value)
{
    SABeaconData* data = object->mainType == SAC_BEACON && (object->subType == 0 || object->subType == 1)
        ? static_cast<SABeaconData*>(object->classData)
        : nullptr;
    if (!data)
        return;
    const int32_t old = data->specialParameter;
    B3DInstance* inst = object->inst;
    // Going from 0 to 2 adds two markers with body 265, from 2 to 1 changes them to body 30, and
    // back to 0 removes them. The same value again touches no marker, and without an instance the
    // value is only stored.
    if (inst && value != old) {
        if (value == 0) {
            // Takes the first child anew each time, since stepping on from a freed child would
            // read freed memory.
            while (ListNode* child = SYS_FirstNode(&inst->children))
                B3D_InstFree(B3D_InstOf(child));
        } else if (old == 0) {
            add_marker(inst, marker_body(value), kMarkerOffset);
            add_marker(inst, marker_body(value), -kMarkerOffset);
        } else {
            for (ListNode* node = SYS_FirstNode(&inst->children); node; node = SYS_NextNode(node))
                B3D_InstSetBody(B3D_InstOf(node), marker_body(value));
        }
    }
    data->specialParameter = value;
}
