/*
 * Runs a flight from loading its location to unloading it. After the setup, run_frame repeats
 * until gLeaveFlight is set or the flight input asks to leave. One pass advances the world, polls
 * the devices, runs the scripts, serves a location change they asked for, takes the flight input,
 * and only then draws and presents. Scenes and objects belong to the loaded location, so both a
 * change of location and the end release them before anything is unloaded.
 */
#include "flight/flight_loop.h"

#include <cstdio>

#include "dialogs/services.h"
#include "engine3d/services.h"
#include "flight/cockpit.h"
#include "flight/flight_input.h"
#include "flight/front_end.h"
#include "flight/scanner.h"
#include "flight/status_bars.h"
#include "flight/target_monitor.h"
#include "graphics2d/services.h"
#include "input/services.h"
#include "location/services.h"
#include "platform/os/os.h"
#include "script/services.h"
#include "sound/services.h"
#include "system/services.h"
#include "world/services.h"

// Read between passes, so setting it lets the current pass finish, drawing included.
int32_t gLeaveFlight = 0;
// The program's frame delay of this pass, capped at kMaxFrameDelay so that a long stall does not
// count in full.
int32_t gFrameDelay = 0;
void (*gFlightFrameStart)() = nullptr;
FlightFrameStatistics gFlightFrameStatistics = {};

namespace {
constexpr int kFileNotFoundMessage = 1;
constexpr int32_t kReplyWanted = 1;
constexpr int32_t kDefaultViewAngle = 0x4000;
// Both flags are set on the player's ship while the view is from inside it, and both are cleared
// for an outer camera.
constexpr uint32_t kPlayerHidden = B3DF_INVISIBLE | B3DF_SILENT;

// The scenes with a camera of their own, in the order they are made between the others.
struct CameraScene {
    SceneSlotIndex slot;
    const char* camera;
    uint32_t flags;
};
// Kept out of the table because this scene is made before the galaxy scene and the others after
// it.
constexpr CameraScene kCut2Scene = {SCENE_CUT2, "Cut2 Camera", B3DSF_ZBUFFER};
constexpr CameraScene kCameraScenes[] = {
    {SCENE_SECTOR, "Sector Camera", B3DSF_ZBUFFER | B3DSF_SOUND},
    {SCENE_CUT, "Cut Camera", B3DSF_ZBUFFER | B3DSF_SOUND},
    {SCENE_COMP, "Comp Camera", B3DSF_ZBUFFER},
    {SCENE_COMP2, "Comp2 Camera", B3DSF_ZBUFFER},
};

B3DScene* slot(SceneSlotIndex index)
{
    return gSceneSlots ? gSceneSlots->scenes[index] : nullptr;
}

void set_slot(SceneSlotIndex index, B3DScene* scene)
{
    if (gSceneSlots)
        gSceneSlots->scenes[index] = scene;
}

// A disabled scene with its named camera at the origin; a scene whose camera cannot be made is kept
// without one, and a scene that cannot be made leaves its slot empty.
void make_camera_scene(const CameraScene& entry)
{
    B3DScene* scene = B3D_SceneAlloc();
    if (!scene)
        return;
    scene->flags |= entry.flags;
    if (B3DInstance* camera = B3D_CameraAlloc()) {
        B3D_InstSetName(camera, entry.camera);
        for (Fixed& p : camera->position)
            p = 0;
        SYS_FixMatrixFromAngles(camera->rotation, 0, 0, 0);
        B3D_CameraAddToScene(camera, scene);
    }
    set_slot(entry.slot, scene);
}

void make_scenes()
{
    make_camera_scene(kCut2Scene);
    set_slot(SCENE_GALAXY, B3D_AllocGalaxyScene());
    for (const CameraScene& entry : kCameraScenes)
        make_camera_scene(entry);
    set_slot(SCENE_DUST, B3D_AllocDustScene());
    // HUD_OpenCockpitScene does nothing while a cockpit scene exists, so release_world must have
    // closed the old one before the scenes are made again.
    HUD_OpenCockpitScene(1);
    if (B3DScene* flares = B3D_EnsureFlareCheck()) {
        flares->rectangle[EDGE_UPPER] = 0;
        flares->rectangle[EDGE_LOWER] = kFixedOne;
    }
}

// A location that fails to load is reported on the console only; the caller carries on.
void load_location(int16_t location)
{
    if (!SYS_LoadLocation(location))
        std::fputs(ExitMessages[kFileNotFoundMessage], stdout);
}

void start_flight(int32_t start)
{
    gLeaveFlight = 0;
    P_PrepareInterruption();
    FE_SkipToMenu();
    load_location(gStartLocation);
    SYS_InitLocation(gStartLocation);
    SYS_RunBuildScripts(1, 1, start);
    if (ObjectBase* base = gObjectBase) {
        base->worldShown = 1;
        base->worldRunning = 1;
        base->galaxyMirror = gGalaxyBase ? gGalaxyBase->stateWord2 : 0;
        // With no player ship, FLY_DrawView has no ship view to choose until one is set.
        base->playerShip = nullptr;
        base->viewAngle = kDefaultViewAngle;
        base->lasersFired = base->missilesFired = base->laserHits = base->missileHits = 0;
        base->distanceFraction = base->totalDistance = 0;
    }
    gFlightFrameStatistics = {};
    // This clears the cockpit's pointers, so it has to come before make_scenes fills them.
    FLY_ResetFlightState();
    make_scenes();
    if (gGalaxyBase)
        gGalaxyBase->answerFlag = 0;
    // The start script is called last, when the world, the flight state and the scenes are all
    // there for it to use.
    SE_CallFunction(SLOT_GS, 0, kFlightScriptObject, "Run", kReplyWanted, 1, start);
}

// The flight's objects, effects and scenes; unloading a location frees the whole 3-D world, so none of
// them may outlive it.
void release_world()
{
    FLY_FreeEffectLists();
    SA_FreeAllObjects();
    if (gSceneSlots)
        SA_FreeWorldScenes();
    HUD_CloseCockpitScene();
}

// A location a script asked for: 255 and 114 load the start location again with fresh globals. The new
// location starts in fresh scenes of an empty world, since the unload takes the old world's instances
// and scenes with it.
void serve_pending_location()
{
    ProgramBase* base = gProgramBase;
    if (!base || base->pendingLocation == 0)
        return;
    int16_t location = base->pendingLocation;
    // Cleared before loading, so a request made while the new location is set up is not wiped out
    // but served in the next pass.
    base->pendingLocation = 0;
    release_world();
    if (location == kReloadStartLocation || location == kReloadStartLocationToo) {
        SYS_UnloadLocation(1);
        load_location(gStartLocation);
        SE_ResetGlobals();
        // The two reload codes are not locations themselves, so SYS_InitLocation must be given the
        // real number.
        location = gStartLocation;
    } else {
        SYS_LoadLocation(location);
    }
    make_scenes();
    SYS_InitLocation(location);
}

bool paused()
{
    return gObjectBase && (gObjectBase->baseFlags & SABF_PAUSED);
}

// Adds the time from its making to its end to one phase of the frame statistics.
class PhaseTimer {
public:
    explicit PhaseTimer(uint64_t& sum)
        : sum_(sum)
        , start_(gOs->microseconds())
    {
    }
    ~PhaseTimer() { sum_ += gOs->microseconds() - start_; }
    PhaseTimer(const PhaseTimer&) = delete;
    PhaseTimer& operator=(const PhaseTimer&) = delete;

private:
    uint64_t& sum_;
    uint64_t start_;
};

// One pass; false when the flight input asked to leave, which skips the rest of the pass.
bool run_frame()
{
    if (gFlightFrameStart)
        gFlightFrameStart();
    FlightFrameStatistics& statistics = gFlightFrameStatistics;
    ++statistics.frames;
    if (!paused()) {
        PhaseTimer timer(statistics.worldStep);
        J3D_RunJobs();
        // Tested again because a job may have paused the world a moment ago; it then stands still
        // in this same pass.
        if (!paused())
            SA_WorldStep();
    }
    IN_Poll();
    SYS_PumpMessages();
    if (gInputBase && (gInputBase->buttonMask & BUTTON_OPTIONS_MENU))
        DLG_OpenOptionsMenu();
    SFX_UpdateChannels();
    {
        PhaseTimer timer(statistics.scripts);
        SE_RunReadyTasks();
    }
    SYS_ProgramTick();
    // Served once the ready script tasks have run and before the instruments and the view, so
    // nothing is drawn from a world that is about to go.
    serve_pending_location();
    MOV_UpdateMovies();
    const uint32_t delay = gProgramBase ? gProgramBase->frameDelay : 0;
    gFrameDelay = static_cast<int32_t>(delay > kMaxFrameDelay ? kMaxFrameDelay : delay);
    if (!FLY_ProcessInput()) {
        gLeaveFlight = 1;
        return false;
    }
    {
        PhaseTimer timer(statistics.rendering);
        HUD_UpdateInstruments();
        FLY_DrawView();
    }
    // Comes after the drawing, so a picture requested by this pass's key shows this pass's view.
    FLY_ServeScreenshot();
    {
        PhaseTimer timer(statistics.present);
        GUI_RefreshScreen();
    }
    return true;
}

void end_flight()
{
    GS_StopWorld();
    // The objects and scenes must go before SYS_UnloadLocation, which frees the 3-D world they
    // live in.
    release_world();
    GS_DestroyWorld();
    SYS_UnloadLocation(0);
    if (gSystemBase) {
        gSystemBase->timeWarp = 0;
        gSystemBase->timeWarpDisplay = 0;
    }
}

void render_from(const B3DInstance* viewer, const Fixed rotation[9])
{
    B3D_RenderFromViewpoint(rotation, viewer->position, viewer->velocity);
}

void draw_overlays(SAObject* ship)
{
    if (!SA_IsInSector(ship))
        return;
    if (gScannerOn)
        HUD_DrawScanner(ship);
    HUD_DrawStatusBars(ship);
    HUD_DrawTargetMonitor(ship);
}

bool enabled(SceneSlotIndex index)
{
    const B3DScene* scene = slot(index);
    return scene && (scene->flags & B3DSF_ENABLED);
}
} // namespace

void FLY_SetViewAngle(int32_t angle)
{
    ObjectBase* base = gObjectBase;
    // The scenes are touched only when the angle changes. The cut and comp scenes are not in the
    // list and keep their own focus.
    if (!base || angle == base->viewAngle)
        return;
    for (SceneSlotIndex index : {SCENE_SECTOR, SCENE_GALAXY, SCENE_COCKPIT, SCENE_DUST})
        if (B3DScene* scene = slot(index))
            scene->focus = angle;
    if (B3DScene* flares = gB3DBase ? gB3DBase->flareCheckScene : nullptr)
        flares->focus = angle;
    base->viewAngle = angle;
}

// The first view that fits wins: a cut scene, then an outer camera object, then the ship's own
// cockpit, then the container holding the ship, and last a plain rendering of the scenes.
FlightView FLY_DrawView()
{
    ObjectBase* base = gObjectBase;
    SAObject* ship = base ? base->playerShip : nullptr;
    B3DInstance* shipInst = ship ? ship->inst : nullptr;
    // An enabled cut scene takes over only while the sector scene is disabled.
    if (enabled(SCENE_CUT) && !enabled(SCENE_SECTOR)) {
        B3D_RenderFromSceneCamera();
        return FlightView::Cut;
    }
    SAObject* camera = base ? base->cameraObject : nullptr;
    if (camera && camera->inst && SA_IsInSector(camera)) {
        if (shipInst)
            shipInst->flags &= ~kPlayerHidden;
        FLY_SetViewAngle(kDefaultViewAngle);
        render_from(camera->inst, camera->inst->rotation);
        return FlightView::Outer;
    }
    if (shipInst && SA_IsInSector(ship)) {
        shipInst->flags |= kPlayerHidden;
        Fixed rotation[9];
        // The look turns the view of the world here, and HUD_UpdateShake gives the same look to
        // the cockpit camera, so both scenes turn together.
        B3D_MatMul(gLookRotation, shipInst->rotation, rotation);
        FLY_SetViewAngle(ship->viewAngle);
        render_from(shipInst, rotation);
        draw_overlays(ship);
        return FlightView::Cockpit;
    }
    SAObject* container = ship ? ship->container : nullptr;
    if (shipInst && container && container->inst && SA_IsInSector(container)) {
        // Only the invisible flag is cleared here; the silent flag stays as the previous view left
        // it.
        shipInst->flags &= ~B3DF_INVISIBLE;
        FLY_SetViewAngle(kDefaultViewAngle);
        render_from(container->inst, container->inst->rotation);
        draw_overlays(ship);
        return FlightView::Docked;
    }
    B3D_RenderScenes();
    return FlightView::Plain;
}

void FLY_RunFlight(int32_t start)
{
    start_flight(static_cast<int16_t>(start));
    // The flag is tested first, so a start script that already asked to leave ends the flight
    // without a single pass.
    while (!gLeaveFlight && run_frame()) { }
    end_flight();
}
