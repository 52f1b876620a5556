// The body viewer's run: its scene, camera and lights, the stage of one body, the frame and the end.

#include <algorithm>
#include <cstdio>

#include "engine3d/services.h"
#include "flight/body_viewer.h"
#include "flight/front_end.h"
#include "graphics2d/services.h"
#include "input/services.h"
#include "location/services.h"
#include "system/services.h"
#include "world/services.h"

void (*gViewerFrameStart)(const BodyViewer& viewer) = nullptr;

namespace {
constexpr int kFileNotFoundMessage = 1;
constexpr int32_t kBackgroundBody = 264;
constexpr int32_t kLight = 255;
// As 16.16 numbers these are about 16784, 8392 and 5035 units, and they stay within the range of a
// signed 32-bit value.
constexpr Fixed kLightPositions[4][3]
    = {{1100000000, 550000000, -330000000}, {-1100000000, -550000000, 330000000},
        {1100000000, -550000000, 330000000}, {-1100000000, 550000000, 330000000}};

struct Stage : ViewerScene {
    B3DInstance* body;
    B3DInstance* background;
    B3DInstance* name;
    B3DInstance* number;
};

} // namespace

// A null record is accepted, so callers can pass on the result of a creation call without testing
// it.
void FE_AddToViewerScene(B3DInstance* record, B3DScene* scene, Fixed x, Fixed y, Fixed z)
{
    if (!record)
        return;
    B3D_InstSetPos(record, x, y, z);
    B3D_InstAddToScene(record, scene);
}

namespace {
void add(B3DInstance* record, B3DScene* scene, Fixed x, Fixed y, Fixed z)
{
    FE_AddToViewerScene(record, scene, x, y, z);
}

// The body of n, or of the nearest lower number that has one; n follows the search.
void find_body(BodyViewer& viewer, B3DInstance* instance)
{
    // Counts down until a body loads: if 12 and 11 fail and 10 loads, viewer.body becomes 10, and
    // the name and number made afterwards match what is shown. When the count reaches 0 the search
    // stops, leaving the instance without a body and the detail count at 1.
    for (;;) {
        if (B3DBody* body = B3D_LoadBody(viewer.body)) {
            // A body marked for private copies is shown through a clone, but only if the clone was
            // made and can be loaded; otherwise the original is used. viewer.body keeps the
            // original number for the texts and the keys.
            int32_t shown = viewer.body;
            if (!(shown & 0x7FFF0000) && (body->flags & B3DBF_PRIVATE_COPIES))
                if (int32_t copy = B3D_CloneBody(shown); copy > 0 && B3D_LoadBody(copy))
                    shown = copy;
            B3D_InstSetBody(instance, shown);
            B3D_AttachGlows(instance);
            viewer.detailGroups = body->groupCount;
            return;
        }
        viewer.body = static_cast<int16_t>(viewer.body - 1);
        if (viewer.body <= 0) {
            viewer.body = 0;
            viewer.detailGroups = 1;
            return;
        }
    }
}

void build_stage(BodyViewer& viewer, Stage& stage)
{
    // The reset sets stageGoesOn again, without which the frame loop would not be entered.
    FE_ResetViewerStage(viewer, J3D_GameClock());
    if ((stage.body = B3D_InstAlloc())) {
        // This has to come before the texts are made, because the search can lower viewer.body.
        find_body(viewer, stage.body);
        B3D_InstSetSize(stage.body, 1000);
        B3D_SetInstFixedLod(stage.body, viewer.detail);
        B3D_InstSetName(stage.body, SA_GetBodyTypeName(viewer.body));
        B3D_InstAddToScene(stage.body, stage.scene);
    }
    stage.name
        = B3D_CreateTextInst(SA_GetBodyTypeName(viewer.body), gB3DFont.data(), 0x22, kB3DFontLineWidth);
    add(stage.name, stage.scene, -20000, 20000, 30000);
    char text[32];
    std::snprintf(text, sizeof text, "Body\n%d", viewer.body);
    stage.number = B3D_CreateTextInst(text, gB3DFont.data(), 0x24, kB3DFontLineWidth);
    add(stage.number, stage.scene, 20000, 20000, 30000);
    stage.background = FE_MakeViewerBackground(stage.scene, 1000000);
}

// The four pointers end up null, so the next build_stage starts with none of the old records.
void tear_down_stage(Stage& stage)
{
    for (B3DInstance** record : {&stage.body, &stage.background, &stage.name, &stage.number})
        FE_FreeFromViewerScene(*record, stage.scene);
}

// The two text lines at the foot of the screen, clipped to its size.

void frame(BodyViewer& viewer, Stage& stage, int32_t lines)
{
    // The pose is set before the scenes are drawn. The key is read before drawing but takes effect
    // only at the frame's end, so it changes the next picture.
    const int32_t now = FE_BeginViewerFrame(viewer, stage.body);
    const int16_t key = IN_ReadKey();
    B3D_RenderScenes();
    B3D_UpdateAQC();
    FE_EndViewerFrame(viewer, key, now, lines, SA_GetBodyTypeName(viewer.body), -1);
}

} // namespace

// The size is also used as the distance along z, so a larger background stands further away,
// behind the body and the texts. On a failed allocation the result is null, which
// FE_FreeFromViewerScene accepts.
B3DInstance* FE_MakeViewerBackground(B3DScene* scene, Fixed size)
{
    B3DInstance* background = B3D_InstAlloc();
    if (!background)
        return nullptr;
    B3D_InstSetBody(background, kBackgroundBody);
    B3D_InstSetSize(background, size);
    background->flags |= B3DF_DETAIL_FIXED;
    B3D_InstSetName(background, "Background black");
    B3D_InstSetRot(background, 0, 0, 0);
    FE_AddToViewerScene(background, scene, 0, 0, size);
    return background;
}

// The record leaves the scene before it is freed, so the scene does not keep a pointer to released
// memory. Clearing the caller's pointer makes a second call harmless.
void FE_FreeFromViewerScene(B3DInstance*& record, B3DScene* scene)
{
    if (!record)
        return;
    B3D_InstDeleteFromScene(record, scene);
    B3D_InstFree(record);
    record = nullptr;
}

int32_t FE_BeginViewerFrame(BodyViewer& viewer, B3DInstance* shown)
{
    // The hook runs ahead of the logic tick and the clock reading, so what it changes there can
    // count in this same frame.
    if (gViewerFrameStart)
        gViewerFrameStart(viewer);
    SYS_LogicTick();
    const int32_t now = J3D_GameClock();
    // The zoom comes first so that the distance below uses this frame's radius. Under manual
    // control it is skipped, and the stage then has no time limit.
    if (viewer.automatic)
        FE_StepViewerZoom(viewer, now);
    int32_t angles[3];
    FE_ViewerAngles(viewer, now, angles);
    if (shown) {
        SYS_FixMatrixFromAngles(shown->rotation, angles[0], angles[1], angles[2]);
        // The distance is half the screen width over the radius, times the instance's size,
        // rounded in 16.16. With 320, radius 160 and size 1000, q is 131072 and z is 2000; radius
        // 8 gives 40000. A radius of 0 counts as 1 to avoid dividing by zero.
        const int32_t centre = gB3DBase ? gB3DBase->halfScreenWidth : 0;
        const int64_t q = static_cast<int64_t>(centre) * 65536 / std::max(viewer.radius, 1);
        B3D_InstSetPos(shown, 0, 0, static_cast<Fixed>((q * shown->size + 0x8000) >> 16));
    }
    return now;
}

void FE_EndViewerFrame(
    BodyViewer& viewer, int16_t key, int32_t now, int32_t lines, const char* name, int32_t nameRow)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d\n", viewer.body);
    // Despite its name, lines is the number of screen buffers written to; each of them gets both
    // the number and the name.
    for (int32_t i = 0; i < lines && i < kScreenBuffers; ++i) {
        RBM* bitmap = gScreenBuffers[i];
        if (!bitmap || !gFontSmall)
            continue;
        // The rows and columns of a 640 by 480 screen, clipped on smaller ones by the text drawing.
        const auto row = static_cast<int16_t>(bitmap->height - 30);
        const auto right = static_cast<int16_t>(bitmap->width - 1);
        GUI_DrawText(gFontSmall, bitmap, text, 600, row, right, 1, 1);
        GUI_DrawText(
            gFontSmall, bitmap, name, 10, nameRow < 0 ? row : static_cast<int16_t>(nameRow), right, 1, 1);
    }
    // The screenshot is served after the texts are drawn and before the screen is refreshed. The
    // key comes last, so the frame is finished with the body number it began with.
    FLY_ServeScreenshot();
    GUI_RefreshScreen();
    // Without a program base the frame time is 0, and the turn keys then move nothing.
    const int32_t dt = gProgramBase ? static_cast<int32_t>(gProgramBase->frameDelay) : 0;
    FE_HandleViewerKey(viewer, key, dt, now);
}

bool FE_OpenViewerScene(ViewerScene& stage)
{
    // A location that fails to load only prints a message; the set-up goes on, and only a missing
    // scene makes the result false.
    if (!SYS_LoadLocation(gIntroLocation))
        std::fputs(ExitMessages[kFileNotFoundMessage], stdout);
    SYS_InitLocation(gIntroLocation);
    if (!(stage.scene = B3D_SceneAlloc()))
        return false;
    stage.scene->flags |= B3DSF_ZBUFFER | B3DSF_SOUND;
    B3D_SceneEnable(stage.scene);
    // The camera and each light may fail to be made without stopping the viewer. Their pointers
    // stay null, and FE_CloseViewerScene skips them.
    if ((stage.camera = B3D_CameraAlloc())) {
        SYS_FixMatrixFromAngles(stage.camera->rotation, 0, 0, 0);
        B3D_CameraAddToScene(stage.camera, stage.scene);
    }
    for (int i = 0; i < 4; ++i)
        if ((stage.lights[i] = B3D_LightAlloc())) {
            B3D_LightSetColor(stage.lights[i], kLight, kLight, kLight);
            FE_AddToViewerScene(stage.lights[i], stage.scene, kLightPositions[i][0], kLightPositions[i][1],
                kLightPositions[i][2]);
        }
    return true;
}

BodyViewer FE_StartViewer(int16_t first, int16_t floor)
{
    RBM* visible = gDisplay ? gDisplay->visible : nullptr;
    const int32_t width = visible ? visible->width : 640;
    // The fields not set below start at 0, including the detail and the previous key. A width of
    // 640 gives radius bounds of 8 and 160.
    BodyViewer viewer {};
    viewer.body = first;
    viewer.floor = floor;
    viewer.automatic = true;
    viewer.running = true;
    viewer.lower = width / 80;
    viewer.upper = width / 4;
    return viewer;
}

// Gives the number of screen buffers that FE_EndViewerFrame writes the texts into.
int32_t FE_ViewerTextLines()
{
    return gDisplay && (gDisplay->flags & VIDF_3) ? 2 : 1;
}

void FE_CloseViewerScene(ViewerScene& stage)
{
    // Lights and camera are taken out while the scene still exists, since removing them needs it;
    // the scene is freed after them and the location last.
    for (B3DInstance*& light : stage.lights)
        FE_FreeFromViewerScene(light, stage.scene);
    if (stage.camera) {
        B3D_CameraDeleteFromScene(stage.camera, stage.scene);
        B3D_InstFree(stage.camera);
    }
    if (stage.scene)
        B3D_SceneFree(stage.scene);
    SYS_UnloadLocation(0);
    IN_ReadKey();
}

void FE_ViewBodies()
{
    // The zeroed stage matters: if opening fails, the close call below still runs and finds null
    // pointers for whatever was not made.
    Stage stage {};
    BodyViewer viewer = FE_StartViewer(0, 0);
    viewer.running = FE_OpenViewerScene(stage);
    const int32_t lines = FE_ViewerTextLines();
    // The outer loop makes one stage per pass and the inner one draws its frames. A quit key
    // clears both flags inside a frame, so the current stage is still torn down before the scene
    // is closed. A stage that ends by its zoom is built again for the same body.
    while (viewer.running) {
        build_stage(viewer, stage);
        while (viewer.stageGoesOn)
            frame(viewer, stage, lines);
        tear_down_stage(stage);
    }
    FE_CloseViewerScene(stage);
}
