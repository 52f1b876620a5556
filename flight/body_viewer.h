#pragma once
// The body viewer: every body on a black background under four white lights, turning and zooming by
// itself or by keys, with its type's name and its number beside it.

#include <cstdint>

// The viewer's state for one run.
struct BodyViewer {
    int16_t body; // n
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
    bool screenshotRequest;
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
