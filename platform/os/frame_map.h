#pragma once
// The frame (the visible screen bitmap) is shown in the window scaled to fit and centred, with bars on
// the sides or top and bottom. Pointer positions and movements are turned from window pixels into frame
// pixels here, so that the pointer lands where it is seen.

#include <cstdint>

struct PlatFrameView {
    int32_t x, y, width, height; // the frame's place in the window
};

// The frame's place in a window of the given size; the whole window when either size is not positive.
PlatFrameView PLAT_FrameView(
    int32_t windowWidth, int32_t windowHeight, int32_t frameWidth, int32_t frameHeight);

// The size of the frame now shown; 0 x 0 until the first present.
void PLAT_SetFrameSize(int32_t width, int32_t height);

// A window position as a frame position (not clamped: a position on a bar lies outside the frame), and
// back, through the middle of each pixel. Without a frame size the positions stay as they are.
void PLAT_WindowToFrame(int32_t windowWidth, int32_t windowHeight, int32_t* x, int32_t* y);
void PLAT_FrameToWindow(int32_t windowWidth, int32_t windowHeight, int32_t* x, int32_t* y);

// Scales window movements into frame movements, keeping the remainders so that slow movements add up.
struct PlatMotionScaler {
    int64_t restX, restY;
};
void PLAT_ScaleMotion(
    PlatMotionScaler* scaler, int32_t windowWidth, int32_t windowHeight, int32_t* dx, int32_t* dy);
