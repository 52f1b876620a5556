// The body viewer's rules: the automatic turn and zoom, and its keys.

#include "flight/body_viewer.h"

#include <algorithm>

#include "flight/front_end.h"
#include "graphics2d/services.h"
#include "system/services.h"

namespace {
constexpr int32_t kAngleMask = 0xFFFF;
constexpr int32_t kAutoRate[3] = {3276, 13107, 32768}; // yaw, pitch, roll per 1000 ms
constexpr int32_t kManualRate = 32768;
constexpr int16_t kMaxBody = 0x7FFF;

// Keeps an angle within 0..0xFFFF in both directions: 100 turned by -200 is -100, which the mask
// makes 65436.
int32_t turn(int32_t angle, int64_t amount)
{
    return static_cast<int32_t>((angle + amount) & kAngleMask);
}

// A change of body: the automatic presentation restarts on the new stage.
void new_body(BodyViewer& viewer, int32_t n)
{
    // Ten below body 5 would be -5 and becomes the floor. Clearing stageGoesOn ends the frame
    // loop, and the next stage is then built for the new number.
    viewer.body
        = static_cast<int16_t>(std::clamp<int32_t>(n, viewer.floor, kMaxBody)); // saturated, never wrapped
    viewer.automatic = true;
    viewer.detail = 0;
    viewer.stageGoesOn = false;
}
} // namespace

// The body, the detail and the automatic flag are left alone, so a detail chosen by key 103
// survives into the stage it causes.
void FE_ResetViewerStage(BodyViewer& viewer, int32_t now)
{
    viewer.stageGoesOn = true;
    viewer.yaw = viewer.pitch = viewer.roll = 0;
    viewer.radius = viewer.lower;
    viewer.zoomPhase = 0;
    viewer.phaseStart = viewer.presentationStart = now;
}

// Runs through zoom in, hold and zoom out, each timed from phaseStart. With bounds 8 and 160, 1000
// ms into the zoom in the radius is 8 + 152 * 1000 / 2000 = 84. The limits are needed because a
// late frame can lie past the end of a phase.
void FE_StepViewerZoom(BodyViewer& viewer, int32_t now)
{
    const int64_t p = P_CmpTime(now, viewer.phaseStart);
    const int64_t d = viewer.upper - viewer.lower;
    switch (viewer.zoomPhase) {
    case 0:
        viewer.radius
            = static_cast<int32_t>(std::min<int64_t>(viewer.upper, viewer.lower + d * p / kViewerZoomMs));
        if (p > kViewerZoomMs) {
            viewer.phaseStart = now;
            viewer.zoomPhase = 1;
        }
        break;
    // The radius is not written while holding, which is why the zoom keys switch to this phase.
    case 1:
        if (p > kViewerHoldMs) {
            viewer.phaseStart = now;
            viewer.zoomPhase = 2;
        }
        break;
    // The zoom out starts from the upper bound, whatever radius the keys left during the hold.
    default:
        viewer.radius
            = static_cast<int32_t>(std::max<int64_t>(viewer.lower, viewer.upper - d * p / kViewerZoomMs));
        if (p > kViewerZoomMs)
            viewer.stageGoesOn = false;
        break;
    }
}

void FE_ViewerAngles(const BodyViewer& viewer, int32_t now, int32_t angles[3])
{
    const int32_t base[3] = {viewer.yaw, viewer.pitch, viewer.roll};
    // The turn is worked out afresh from the presentation start and not added up frame by frame,
    // so rounding does not accumulate. After 500 ms yaw has gained 1638, pitch 6553 and roll
    // 16384.
    const int64_t e = viewer.automatic ? P_CmpTime(now, viewer.presentationStart) : 0;
    for (int i = 0; i < 3; ++i)
        angles[i] = turn(base[i], e * kAutoRate[i] / 1000);
}

void FE_HandleViewerKey(BodyViewer& viewer, int16_t key, int32_t dt, int32_t now)
{
    // A held key counts once for the keys that test this; turning and zooming repeat in each
    // frame. The comparison must come before previousKey is overwritten.
    const bool once = key != viewer.previousKey;
    const bool takes = viewer.floor > 0; // the take viewer has no F3, F4 and Insert
    viewer.previousKey = key;
    const int64_t step = static_cast<int64_t>(dt) * kManualRate / 1000;
    // The step grows with the radius, and the added 1 keeps it moving when the division gives 0,
    // as with 16 ms and radius 40.
    const int32_t zoomStep = static_cast<int32_t>(static_cast<int64_t>(dt) * viewer.radius / 1000 + 1);
    switch (key) {
    // The angles of this moment become the base before the automatic turn stops; otherwise the
    // body would jump back to its old base angles.
    case 13:
        if (once) {
            int32_t angles[3];
            FE_ViewerAngles(viewer, now, angles);
            viewer.yaw = angles[0];
            viewer.pitch = angles[1];
            viewer.roll = angles[2];
            viewer.automatic = false;
        }
        break;
    // Both flags are cleared, so the frame loop and the stage loop end.
    case 27:
    case 120:
        viewer.stageGoesOn = viewer.running = false;
        break;
    case 32:
        if (once)
            new_body(viewer, viewer.body + 1);
        break;
    // Ignored while automatic, since FE_StepViewerZoom may write the radius again in the next
    // frame.
    case 45:
        if (once && !viewer.automatic)
            viewer.radius = viewer.lower;
        break;
    case 46:
        if (once) {
            viewer.automatic = false;
            viewer.yaw = viewer.pitch = viewer.roll = 0;
        }
        break;
    // FE_EndViewerFrame serves screenshots before it handles the key, so this request waits for a
    // later frame's end.
    case 67:
    case 273:
        if (once) {
            gScreenshotRequest = 1;
            gScreenshotNumber = viewer.body;
        }
        break;
    case 95:
        if (once && !viewer.automatic)
            viewer.radius = viewer.upper;
        break;
    case 98:
        if (once)
            new_body(viewer, viewer.body > viewer.floor ? viewer.body - 1 : viewer.floor);
        break;
    // Goes round the detail groups, with 2 of 3 followed by 0. The stage is rebuilt because
    // build_stage is where the detail is applied.
    case 103:
        if (once) {
            const int32_t groups = std::max(viewer.detailGroups, 1); // a bodiless instance has one
            viewer.detail = static_cast<int16_t>((viewer.detail + 1) % groups);
            viewer.automatic = true;
            viewer.stageGoesOn = false;
        }
        break;
    // The turn keys change the base angles and so also work during the automatic turn, which is
    // added on top.
    case 258:
        viewer.pitch = turn(viewer.pitch, step);
        break;
    case 259:
        viewer.pitch = turn(viewer.pitch, -step);
        break;
    case 260:
        viewer.roll = turn(viewer.roll, step);
        break;
    case 261:
        viewer.roll = turn(viewer.roll, -step);
        break;
    case 262:
        viewer.yaw = turn(viewer.yaw, -step);
        break;
    case 360:
        viewer.yaw = turn(viewer.yaw, step);
        break;
    case 265:
    case 267:
        if (once && (key == 265 || !takes))
            new_body(viewer, viewer.body - (key == 265 ? 10 : 100));
        break;
    case 266:
    case 268:
        if (once && (key == 266 || !takes))
            new_body(viewer, viewer.body + (key == 266 ? 10 : 100));
        break;
    case 330:
    case 331:
        if (once && (key == 330 || !takes))
            new_body(viewer, key == 330 ? viewer.floor : 200);
        break;
    // Phase 1 stops a running zoom from overwriting the new radius. Zooming in by key may go to
    // twice the upper bound, 320 where that bound is 160.
    case 338:
        viewer.radius = std::max(viewer.radius - zoomStep, viewer.lower);
        viewer.zoomPhase = 1;
        break;
    case 339:
        viewer.radius = std::min(viewer.radius + zoomStep, 2 * viewer.upper);
        viewer.zoomPhase = 1;
        break;
    default:
        break;
    }
}
