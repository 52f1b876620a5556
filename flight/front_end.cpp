// The front end's run: entry, the scenes and cameras of the intro, the page loop with its frame loop,
// and the release of a page and of the whole front end.

#include "flight/front_end.h"

#include <bitset>
#include <cstdio>

#include "engine3d/services.h"
#include "graphics2d/services.h"
#include "input/services.h"
#include "location/services.h"
#include "sound/services.h"
#include "system/services.h"
#include "world/services.h"

// Plays numbered pages one after another, each with a cut loaded under the number in gFEPage.
// FE_RunFrontEnd sets up the location, the scenes and then the cameras, and calls run_page until
// gFEGoesOn is cleared or a cut does not load. run_page builds the actors of the page, stays in
// frame_loop while it plays and releases them, while the scenes and intro cameras last for the
// whole run. The next page travels in gFEPage, written before the current page ends. Teardown runs
// in reverse: page contents, cameras, then scenes and location.
int32_t gFrontEndReset = 0;
int16_t gFEPage = 0;
int16_t gFEChoice = 0;
int32_t gFEGoesOn = 0;
int32_t gFEPageGoesOn = 0;
int32_t gFrontEndActive = 0;
int32_t gMenuMusicOn = 0;
int32_t gLongGameSaved = 0;
int16_t gIntroLocation = kFrontEndLocation;
void (*gFrontEndFrameStart)(bool) = nullptr;

namespace {
constexpr int kFileNotFoundMessage = 1;
// With 0x10000 as the full height, the two bounds take an eighth off the top and the bottom, in
// step with the height / 8 of draw_letterbox_lines and draw_border.
constexpr Fixed kLetterboxTop = 0x2000;
constexpr Fixed kLetterboxBottom = 0xE000;
constexpr int32_t kCaptureDelay = 1000; // ms into a page before its picture is saved
constexpr uint32_t kRunFlagCapturePages = 0x20;

// The intro cameras: of the sector, instruments and cut scenes.
enum IntroCamera { CAMERA_SECTOR, CAMERA_INSTRUMENTS, CAMERA_CUT, kIntroCameras };
// Indexed by IntroCamera like kCameraName and gIntroCameras, so the three must keep the same
// order.
constexpr SceneSlotIndex kCameraScene[kIntroCameras] = {SCENE_SECTOR, SCENE_COCKPIT, SCENE_CUT};
constexpr const char* kCameraName[kIntroCameras]
    = {"Intro Sector Camera", "Intro Instruments Camera", "Intro Cut Camera"};

// An entry is null before make_cameras, after free_cameras, and where the scene or the camera
// could not be had.
B3DInstance* gIntroCameras[kIntroCameras] = {};

// Null stands for a missing slot table as well as an empty slot, so callers need one test for
// both.
B3DScene* slot(SceneSlotIndex index)
{
    return gSceneSlots ? gSceneSlots->scenes[index] : nullptr;
}

void set_slot(SceneSlotIndex index, B3DScene* scene)
{
    if (gSceneSlots)
        gSceneSlots->scenes[index] = scene;
}

// Pages 898 to 900 fill the screen, while 901 is letterboxed. The answer also decides the border:
// draw_border leaves full-height pages alone, as they have no black band to hold it.
bool full_height_page(int16_t page)
{
    return (page >= kFirstFrontEndPage && page <= 900) || (page >= 2126 && page <= 2128)
        || (page >= 2218 && page <= 2223) || page == kQuotationPage;
}

void set_viewport(B3DScene* scene, bool fullHeight)
{
    if (!scene)
        return;
    scene->rectangle[EDGE_UPPER] = fullHeight ? 0 : kLetterboxTop;
    scene->rectangle[EDGE_LOWER] = fullHeight ? kFixedOne : kLetterboxBottom;
}

RBM* screen_bitmap()
{
    return gScreenBuffers[0];
}

void clear_screen()
{
    if (RBM* screen = screen_bitmap())
        RBM_RectFill(screen, 0, 0, screen->width, screen->height, 0);
}

// The second clear blanks the buffer again after the present, so the next frame does not start on
// old pixels.
void clear_and_present()
{
    clear_screen();
    GUI_RefreshScreen();
    clear_screen();
}

// A scene that could not be allocated leaves its slot null, and later steps skip it. All start
// letterboxed; run_page later sets the height of the cockpit, sector and galaxy scenes for each
// page, while the dust, cut and flare check scenes keep the bounds given here.
void make_scenes()
{
    set_slot(SCENE_GALAXY, B3D_AllocGalaxyScene());
    B3DScene* sector = B3D_SceneAlloc();
    if (sector)
        sector->flags |= B3DSF_ZBUFFER | B3DSF_SOUND;
    set_slot(SCENE_SECTOR, sector);
    set_slot(SCENE_DUST, B3D_AllocDustScene());
    B3DScene* instruments = B3D_SceneAlloc();
    if (instruments)
        instruments->flags |= B3DSF_ZBUFFER;
    set_slot(SCENE_COCKPIT, instruments);
    B3DScene* cut = B3D_SceneAlloc();
    if (cut)
        cut->flags |= B3DSF_ZBUFFER;
    set_slot(SCENE_CUT, cut);
    for (SceneSlotIndex index : {SCENE_GALAXY, SCENE_SECTOR, SCENE_DUST, SCENE_COCKPIT, SCENE_CUT})
        set_viewport(slot(index), false);
    set_viewport(B3D_EnsureFlareCheck(), false);
}

void clear_texture(int32_t slotNumber)
{
    // The call with 1 takes the lock and the one with 0 gives it back, so the second is made only
    // when the first returned a bitmap.
    if (RBM* bitmap = R3D_LockTexture(slotNumber, 1)) {
        RBM_RectFill(bitmap, 0, 0, bitmap->width, bitmap->height, 0);
        R3D_LockTexture(slotNumber, 0);
    }
}

// Needs the scenes of make_scenes, since a camera is made only for a slot that is filled.
void make_cameras()
{
    for (int i = 0; i < kIntroCameras; ++i) {
        B3DScene* scene = slot(kCameraScene[i]);
        B3DInstance* camera = scene ? B3D_CameraAlloc() : nullptr;
        gIntroCameras[i] = camera;
        if (!camera)
            continue;
        B3D_InstSetName(camera, kCameraName[i]);
        SYS_FixMatrixFromAngles(camera->rotation, 0, 0, 0);
        B3D_CameraAddToScene(camera, scene);
    }
    // Gives the galaxy and dust cameras the same starting rotation as the sector camera, so the
    // background and the sector begin facing the same way.
    if (B3DInstance* sector = gIntroCameras[CAMERA_SECTOR])
        for (SceneSlotIndex index : {SCENE_GALAXY, SCENE_DUST})
            if (B3DScene* scene = slot(index); scene && scene->camera)
                for (int k = 0; k < 9; ++k)
                    scene->camera->rotation[k] = sector->rotation[k];
}

// Must run before final_release: free_scene_with_camera frees whatever camera a scene still holds,
// which would leave gIntroCameras pointing at freed memory.
void free_cameras()
{
    for (int i = 0; i < kIntroCameras; ++i)
        if (B3DInstance* camera = gIntroCameras[i]) {
            B3D_CameraDeleteFromScene(camera, camera->scene);
            B3D_InstFree(camera);
            gIntroCameras[i] = nullptr;
        }
}

// Detaches the camera before freeing it, and empties the slot, so a second call for the same index
// does nothing.
void free_scene_with_camera(SceneSlotIndex index)
{
    B3DScene* scene = slot(index);
    if (!scene)
        return;
    if (B3DInstance* camera = scene->camera) {
        B3D_CameraDeleteFromScene(camera, scene);
        B3D_InstFree(camera);
    }
    B3D_SceneFree(scene);
    set_slot(index, nullptr);
}

// Effects and objects go first, while the scenes they may stand in still exist, and the location
// goes last. make_scenes does not fill SCENE_CUT2, so its turn does nothing unless other code did.
// The closing key read drops its result.
void final_release()
{
    FLY_FreeEffectLists();
    SA_FreeAllObjects();
    if (B3DScene* galaxy = slot(SCENE_GALAXY))
        SA_FreeGalaxyScene(galaxy);
    set_slot(SCENE_GALAXY, nullptr);
    for (SceneSlotIndex index : {SCENE_SECTOR, SCENE_CUT, SCENE_CUT2})
        free_scene_with_camera(index);
    if (B3DScene* dust = slot(SCENE_DUST))
        SA_FreeDustScene(dust);
    set_slot(SCENE_DUST, nullptr);
    free_scene_with_camera(SCENE_COCKPIT);
    SYS_UnloadLocation(0);
    IN_ReadKey();
}

void draw_border()
{
    RBM* border = gBorderBitmap;
    RBM* screen = screen_bitmap();
    if (!border || !screen || border->height <= 0 || full_height_page(gFEPage))
        return;
    // The border keeps its proportions inside the upper band, at the right edge. On a 640 by 480
    // screen the height is 480 / 8 - 2 = 58, so a 200 by 100 border becomes 116 wide and covers
    // columns 524 to 639, rows 0 to 57. Screens under 24 rows get none.
    const int32_t height = screen->height / 8 - 2;
    if (height <= 0)
        return;
    const int32_t width = border->width * height / border->height;
    for (int pass = 0; pass < 2; ++pass) { // both display buffers carry it
        RBM_BlitScaled(border, screen, 0, 0, static_cast<int16_t>(border->width - 1),
            static_cast<int16_t>(border->height - 1), static_cast<int16_t>(screen->width - width), 0,
            static_cast<int16_t>(screen->width - 1), static_cast<int16_t>(height - 1));
        GUI_RefreshScreen();
    }
}

// A light of a light row, coloured by its code.
B3DInstance* make_light(int32_t rowId, B3DScene* scene)
{
    B3DInstance* light = B3D_LightAlloc();
    if (!light)
        return nullptr;
    const J3DLightCode code = J3D_DecodeLightCode(rowId);
    if (code.spot) {
        light->flags |= B3DF_SPOT;
        for (int i = 0; i < 3; ++i)
            light->lightAttenuation[i] = kCutSpotAttenuation[i];
        light->lightRange = kCutSpotRange;
    }
    B3D_LightSetColor(light, code.red, code.green, code.blue);
    B3D_InstAddToScene(light, scene);
    return light;
}

B3DInstance* make_body(int32_t body, B3DScene* scene)
{
    B3DInstance* actor = B3D_InstAlloc();
    if (!actor)
        return nullptr;
    B3D_InstSetBody(actor, body); // an instance without its body still plays its row
    B3D_InstAddToScene(actor, scene);
    return actor;
}

// The cut's rows become the cutscene camera's path, lights and bare instances, each started on its row.
void make_actors(FrontEndPage& page, B3DScene* sector)
{
    for (int32_t row = 0; row < page.cut->rowCount; ++row) {
        const int32_t id = page.cut->rows[row].rowId32;
        B3DInstance* actor = nullptr;
        switch (J3D_RowActor(id)) {
        case J3DRA_CAMERA:
            if (page.camera)
                J3D_JobStart(page.camera, page.cut, row);
            // The camera stays out of page.actors because page.camera owns it; release_page frees
            // it separately, and listing it here would free it twice.
            continue;
        case J3DRA_LIGHT:
            actor = make_light(id, sector);
            break;
        case J3DRA_BODY:
            actor = make_body(id, sector);
            break;
        }
        // Null covers both a row of another kind and a failed allocation.
        if (!actor)
            continue;
        J3D_JobStart(actor, page.cut, row);
        // The list owns the actors until release_page. Once it holds 200, a further actor is taken
        // out of the scene and freed at once, as nothing would free it later.
        if (page.actorCount < kMaxPageActors)
            page.actors[page.actorCount++] = actor;
        else {
            B3D_InstDeleteFromScene(actor, sector);
            B3D_InstFree(actor);
        }
    }
}

// The run flag that asks for page pictures is also the one of the packed data files, so an ordinary run
// captures pages; as an idle front end goes round its pages for as long as it is left alone, each page
// is captured once in a run, which bounds the pictures to one per page.
std::bitset<32768> capturedPages;

// Asking also marks the page, so a second call for it answers true. Negative numbers answer true
// before the bitset is touched, and the largest int16_t, 32767, is its last bit.
bool captured_before(int16_t page)
{
    if (page < 0 || capturedPages.test(static_cast<size_t>(page)))
        return true;
    capturedPages.set(static_cast<size_t>(page));
    return false;
}

bool job_runs(const B3DInstance* record)
{
    return record && (record->job.flags & J3DJ_RUNNING) && !(record->job.flags & J3DJ_ENDED);
}

// Zero ends the page in frame_loop. A page whose cut started no job is therefore left after one
// frame.
int32_t running_jobs(const FrontEndPage& page)
{
    int32_t count = job_runs(page.camera) ? 1 : 0;
    for (int32_t i = 0; i < page.actorCount; ++i)
        count += job_runs(page.actors[i]) ? 1 : 0;
    return count;
}

// The frame is drawn from the cutscene camera: the sector camera takes its place and rotation.
void render(const FrontEndPage& page)
{
    // The job moves page.camera, which is an ordinary instance in the sector scene, while the
    // scene is viewed through the camera attached by make_cameras. The copy has to be made each
    // frame after J3D_RunJobs, or the view would stand still.
    B3DInstance* camera = gIntroCameras[CAMERA_SECTOR];
    if (camera && page.camera) {
        for (int k = 0; k < 3; ++k)
            camera->position[k] = page.camera->position[k];
        for (int k = 0; k < 9; ++k)
            camera->rotation[k] = page.camera->rotation[k];
    }
    B3D_RenderScenes();
}

// At a height of 480 the black lines lie on rows 59 and 421. Without a back buffer they go to the
// first screen buffer.
void draw_letterbox_lines()
{
    RBM* back = gDisplay && gDisplay->back ? gDisplay->back : screen_bitmap();
    if (!back)
        return;
    const int16_t h = back->height;
    RBM_RectFill(back, 0, static_cast<int16_t>(h / 8 - 1), back->width, 1, 0);
    RBM_RectFill(back, 0, static_cast<int16_t>(h - h / 8 + 1), back->width, 1, 0);
}

void release_page(FrontEndPage& page)
{
    if (page.sample != -1 && SFX_IsSamplePlaying(page.sample))
        SFX_StopSampleChannels(page.sample);
    FLY_FreeEffectLists();
    if (B3DScene* galaxy = slot(SCENE_GALAXY); galaxy && gSceneSlots->take)
        J3D_FreeCurrentTake();
    B3DScene* sector = slot(SCENE_SECTOR);
    for (int32_t i = page.actorCount - 1; i >= 0; --i) {
        B3DInstance* actor = page.actors[i];
        // An actor that has already left the sector scene is just freed. For the others, detaching
        // comes before freeing so the scene's list holds no dead entry.
        if (actor->scene == sector) {
            if (sector->flags & B3DSF_ENABLED)
                B3D_ReleaseInstTree(actor);
            B3D_InstDeleteFromScene(actor, sector);
        }
        B3D_InstFree(actor);
        page.actors[i] = nullptr;
    }
    page.actorCount = 0;
    if (page.camera) {
        B3D_InstDeleteFromScene(page.camera, sector);
        B3D_InstFree(page.camera);
        page.camera = nullptr;
    }
    // frame_loop may have freed the caption already; it nulls the field when it does, so this
    // cannot free it twice.
    if (page.caption) {
        B3D_InstDeleteFromScene(page.caption, page.caption->scene);
        B3D_InstFree(page.caption);
        page.caption = nullptr;
    }
    if (B3DScene* instruments = slot(SCENE_COCKPIT)) { // the cockpit body and its lights
        // Takes the first node until the list is empty, because stepping on from a freed record
        // would read dead memory. The cockpit body goes with the rest, so its pointer is only
        // cleared afterwards.
        while (ListNode* node = SYS_FirstNode(&instruments->instances)) {
            B3DInstance* record = B3D_InstOf(node);
            if (instruments->flags & B3DSF_ENABLED)
                B3D_ReleaseInstTree(record);
            B3D_InstDeleteFromScene(record, instruments);
            B3D_InstFree(record);
        }
        page.cockpit = nullptr;
    }
}

// Returns when no job runs any more, having moved gFEPage on, or when gFEPageGoesOn was cleared
// during the pass. Both tests stand at the bottom, so the frame in hand is drawn and presented
// first.
void frame_loop(FrontEndSession& session, FrontEndPage& page, int16_t& lastCaptured)
{
    for (bool first = true;; first = false) {
        if (gFrontEndFrameStart)
            gFrontEndFrameStart(first);
        SYS_LogicTick();
        draw_letterbox_lines();
        J3D_RunJobs();
        RBM* screen = screen_bitmap();
        // captured_before must stay last in this chain: it marks the page, and asked earlier it
        // would use up the page's one picture before the delay had passed.
        if (gSystemBase && (gSystemBase->runFlags & kRunFlagCapturePages)
            && FE_PageTime(page) >= kCaptureDelay && lastCaptured != gFEPage && screen
            && !captured_before(gFEPage)) {
            lastCaptured = gFEPage;
            SYS_SaveScreenshot(screen);
        }
        FE_RunTimedEvents(page);
        FE_DrawMenuPages(session, page);
        FE_FollowActorLights(page);
        render(page);
        FLY_ServeScreenshot();
        // Both tests are needed, since 0 alone does not tell that no caption text is current. The
        // old instance goes before FE_ScheduleCaptions, which then finds the field empty.
        if (!FE_AnimateCaption(page.caption) && page.caption && !gCaptionText) {
            B3D_InstDeleteFromScene(page.caption, page.caption->scene);
            B3D_InstFree(page.caption);
            page.caption = nullptr;
        }
        FE_ScheduleCaptions(page);
        GUI_RefreshScreen();
        FE_HandleKey(session, IN_ReadKey());
        if (running_jobs(page) == 0) {
            gFEPage = FE_NextPage(gFEPage, session.selectionMoved);
            // Loaded here to report a missing cut by number. The next run_page loads it again, and
            // its false then ends the page loop.
            if (!J3D_LoadCut(gFEPage)) {
                std::fprintf(stderr, "The front-end page %d has no cut: %s\n", gFEPage, J3D_CutLoadFailure());
                gFEPageGoesOn = 0;
            }
            return;
        }
        if (!gFEPageGoesOn)
            return;
    }
}

// One page: its cut, scenes, actors, frames and release. False when its cut is missing.
bool run_page(FrontEndSession& session, int16_t& lastCaptured)
{
    FrontEndPage page {};
    // The braces zero everything, but 0 could be a real sample number, so none has to be set
    // apart.
    page.sample = -1;
    session.itemCount = gLongGameSaved ? 7 : 6;
    session.selectionMoved = false;
    gFEPageGoesOn = 1;
    page.cut = J3D_LoadCut(gFEPage);
    draw_border();
    if (!page.cut)
        return false;
    page.start = J3D_GameClock();
    if (B3DScene* galaxy = slot(SCENE_GALAXY))
        SA_SetGalaxy(galaxy, gFEPage + 1000);
    if (B3DScene* dust = slot(SCENE_DUST))
        B3D_SceneDisable(dust);
    // Several entries may name the same page; they are shown in table order, and the screen is
    // blanked after each one that was really shown.
    for (int32_t i = 0; i < gPixEntryCount && i < kIntroTableEntries; ++i)
        if (gPixEntries[i].page == gFEPage
            && P_ViewRBMFullscreen(gPixEntries[i].name, gPixEntries[i].seconds))
            clear_and_present();
    const bool fullHeight = full_height_page(gFEPage);
    for (SceneSlotIndex index : {SCENE_COCKPIT, SCENE_SECTOR, SCENE_GALAXY})
        if (B3DScene* scene = slot(index)) {
            // The rectangle is changed while the scene is disabled, then the scene is enabled
            // again with the new bounds.
            B3D_SceneDisable(scene);
            set_viewport(scene, fullHeight);
            B3D_SceneEnable(scene);
        }
    if (gFEPage == kStoryStartPage || gFEPage == kPresentationStartPage)
        clear_and_present();
    B3DScene* sector = slot(SCENE_SECTOR);
    // Comes before make_actors, whose camera rows start their jobs on it. It is hidden because it
    // sits among the scene's instances.
    if (sector && (page.camera = B3D_CameraAlloc())) {
        B3D_InstSetName(page.camera, "Cutscene camera");
        B3D_InstAddToScene(page.camera, sector);
        page.camera->flags |= B3DF_INVISIBLE;
    }
    if (sector)
        make_actors(page, sector);
    // Follows make_actors, because the cockpit takes its lights from the actor lights in the page.
    FE_MakeCockpit(page);
    FE_SetUpPage(page);
    frame_loop(session, page, lastCaptured);
    release_page(page);
    return true;
}
} // namespace

FrontEndChoice FE_RunFrontEnd(int32_t startPage)
{
    gFEChoice = kChoiceNone;
    gFrontEndActive = 1;
    gFEPage = static_cast<int16_t>(startPage);
    if (!SYS_LoadLocation(gIntroLocation))
        std::fputs(ExitMessages[kFileNotFoundMessage], stdout);
    SYS_InitLocation(gIntroLocation);
    // Cleared for each run, but run_page reads it again at every page, so a later change alters
    // the number of menu items from the next page on.
    gLongGameSaved = 0;
    if (gGalaxyBase)
        gGalaxyBase->worldBuilt = 1;
    if (gObjectBase) {
        gObjectBase->worldShown = 1;
        gObjectBase->worldRunning = 1;
        gObjectBase->galaxyMirror = 1;
        gObjectBase->playerShip = nullptr;
    }
    make_scenes();
    clear_and_present();
    clear_texture(61);
    // No camera or page exists yet, so final_release alone undoes the set-up.
    if (!J3D_LoadCut(gFEPage)) { // without a first page the front end shows nothing and answers 0
        final_release();
        gFrontEndActive = 0;
        return gFEChoice;
    }
    gFEGoesOn = 1;
    make_cameras();
    // Enabled once for the whole run, as run_page switches only the other scenes.
    if (B3DScene* cut = slot(SCENE_CUT))
        B3D_SceneEnable(cut);
    FrontEndSession session {};
    int16_t lastCaptured = -1;
    // The flag is tested between pages, so a choice made during a page still lets release_page run
    // before the loop ends.
    while (gFEGoesOn)
        if (!run_page(session, lastCaptured))
            break;
    SFX_StopAllSamples();
    free_cameras();
    final_release();
    gFrontEndActive = 0;
    return gFEChoice;
}

// Does nothing unless the front end runs. The page ends through gFEPageGoesOn, so its normal
// release still takes place, and the effects volume returns to the value held in gSystemBase.
void FE_SkipToMenu()
{
    if (!gFrontEndActive)
        return;
    gFEPage = FE_MenuPage(0);
    gFEPageGoesOn = 0;
    gMenuMusicOn = 0;
    if (gAudioDevice && gSystemBase)
        gAudioDevice->effectsVolume = gSystemBase->effectsVolume;
}
