#pragma once
// The automatic quality control: keeps the frame rate of the 3-D views between the settings' lower and
// upper bounds by moving the detail level (0..100) in steps of 5. The tens of the level choose the
// renderer's detail scale and render-state features, the level the number of dust particles.

#include <cstdint>

struct B3DScene;

// The control state: frames 0..3 of the group of four, the smoothed frame time (ms) and the counts of
// decisions in a row above (up) and below (down) the band. Lives for the whole run.
struct AQCState {
    int16_t frameCounter;
    double smoothedTime;
    int16_t downCounter, upCounter;
};
extern AQCState gAQC;
// The tens for which the detail scale and the features were last set (initially 50).
extern int32_t gAppliedDetailTens;

// One control step per rendered frame: the frame delay (divided by a time warp above 1) is smoothed over
// four frames, and every fourth frame decides. Six decisions in a row on one side of the band, or one
// beyond 20 percent of a bound, move the detail level by 5.
void B3D_UpdateAQC();
// Switches the render-state groups of the feature level on the scene's viewport, when the level differs
// from gFeatureLevel; answers 1.
int32_t B3D_ApplyDetailFeatures(int32_t level, B3DScene* scene);
// The number of dust particles of a detail level: 64, 128, 256, 341, 409 or 512.
int16_t B3D_DustCountOf(int32_t detailLevel);
