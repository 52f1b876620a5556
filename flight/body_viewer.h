#pragma once
// The body viewer: every body on a black background under four white lights, turning and zooming by
// itself or by keys, with its type's name and its number beside it.

#include <cstdint>

// The viewer's state for one run.
struct BodyViewer {
    int16_t body; // n: the body, or the cut of the take viewer
    int16_t floor; // the lowest n: 0, or 4000 for the take viewer
    int16_t detail;
    bool automatic;
    int32_t yaw, pitch, roll; // base angles
    int32_t radius; // pixels
    int32_t lower, upper; // radius bounds: screen width / 80 and / 4
    int32_t zoomPhase; // 0 in, 1 holding, 2 out
    int32_t phaseStart, presentationStart; // game clock
    int16_t previousKey;
    bool running, stageGoesOn;
    int32_t detailGroups; // of the body shown, at least 1
};

constexpr int32_t kViewerZoomMs = 2000;
constexpr int32_t kViewerHoldMs = 20000;

// A new stage: base angles 0, radius at its lower bound, zoom and presentation restarted at now.
void FE_ResetViewerStage(BodyViewer& viewer, int32_t now);
// The automatic zoom at the game clock; ends the stage when the zoom-out is through.
void FE_StepViewerZoom(BodyViewer& viewer, int32_t now);
// The angles of this frame: the base angles, turned since the presentation start when automatic.
void FE_ViewerAngles(const BodyViewer& viewer, int32_t now, int32_t angles[3]);
// One frame's key with dt ms of frame time; the previous key becomes this one.
void FE_HandleViewerKey(BodyViewer& viewer, int16_t key, int32_t dt, int32_t now);

// Called at the start of every viewer frame when set; tests drive their clock and keys through it.
extern void (*gViewerFrameStart)(const BodyViewer& viewer);

struct B3DInstance;
struct B3DScene;

// The stage both viewers share: a scene with its camera and four white lights, in the intro location.
struct ViewerScene {
    B3DScene* scene;
    B3DInstance* camera;
    B3DInstance* lights[4];
};
// Loads and starts the intro location and makes the scene; false when no scene can be made.
bool FE_OpenViewerScene(ViewerScene& stage);
// Frees the lights, camera and scene and unloads the location.
void FE_CloseViewerScene(ViewerScene& stage);
// A viewer at n with its radius bounds from the screen's width.
BodyViewer FE_StartViewer(int16_t first, int16_t floor);
int32_t FE_ViewerTextLines();
void FE_AddToViewerScene(B3DInstance* record, B3DScene* scene, int32_t x, int32_t y, int32_t z);
void FE_FreeFromViewerScene(B3DInstance*& record, B3DScene* scene);
B3DInstance* FE_MakeViewerBackground(B3DScene* scene, int32_t size);
// A frame's start: the logic step, the automatic zoom and turn of the shown instance and its distance.
// Answers the game clock.
int32_t FE_BeginViewerFrame(BodyViewer& viewer, B3DInstance* shown);
// A frame's end: the text lines (the name at its row, -1 for the foot), screenshot, present and key.
void FE_EndViewerFrame(
    BodyViewer& viewer, int16_t key, int32_t now, int32_t lines, const char* name, int32_t nameRow);
