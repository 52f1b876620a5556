/*
 * Maps pointer positions and movements between window pixels and frame pixels. The frame size is
 * shared state set by PLAT_SetFrameSize; each conversion works out the view afresh from it and the
 * window size passed in, then treats both axes separately. While either size is unusable, the
 * caller's values stay untouched.
 */
#include "platform/os/frame_map.h"

#include <algorithm>
#include <cmath>

namespace {
int32_t frameWidth = 0, frameHeight = 0;

// Floor division, so that negative positions and movements round the same way as positive ones.
int64_t floor_div(int64_t a, int64_t b)
{
    // C++ division drops the fraction: -7 / 2 gives -3 with a remainder, and the differing signs
    // take it down to -4.
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Both ways go through the middle of the pixel, so that a position taken there and back stays on it.
int32_t to_frame(int32_t value, int32_t origin, int32_t viewSize, int32_t frameSize)
{
    // With a view 1440 wide at 240 and a frame of 640, window x 240 gives 640 / 2880 = 0, and x 0,
    // on the bar, gives -107.
    return static_cast<int32_t>(floor_div(
        (2 * static_cast<int64_t>(value - origin) + 1) * frameSize, 2 * static_cast<int64_t>(viewSize)));
}

int32_t to_window(int32_t value, int32_t origin, int32_t viewSize, int32_t frameSize)
{
    return origin
        + static_cast<int32_t>(
            floor_div((2 * static_cast<int64_t>(value) + 1) * viewSize, 2 * static_cast<int64_t>(frameSize)));
}

bool usable(const PlatFrameView& view)
{
    // The view is checked too: rounding can shrink one side of a very flat frame to 0, which would
    // then be a divisor.
    return frameWidth > 0 && frameHeight > 0 && view.width > 0 && view.height > 0;
}

int32_t scale_motion(int64_t* rest, int32_t delta, int32_t viewSize, int32_t frameSize)
{
    // The rest is counted in parts of 1/viewSize of a frame pixel. With view 1440 and frame 640,
    // three movements of 1 give 0, 0 and 1, leaving 480.
    int64_t total = *rest + static_cast<int64_t>(delta) * frameSize;
    // Rounds toward zero, unlike floor_div, which would turn the first small movement to the left
    // into a whole -1.
    int64_t whole = total >= 0 ? total / viewSize : -((-total) / viewSize);
    *rest = total - whole * viewSize;
    return static_cast<int32_t>(whole);
}
} // namespace

// The same fit as the present: the larger scale at which the whole frame fits, rounded to pixels.
PlatFrameView PLAT_FrameView(int32_t windowWidth, int32_t windowHeight, int32_t width, int32_t height)
{
    if (windowWidth <= 0 || windowHeight <= 0 || width <= 0 || height <= 0)
        return {0, 0, windowWidth, windowHeight};
    // A 640 x 480 frame in a 1920 x 1080 window has scales 3 and 2.25; the smaller gives 1440 x
    // 1080 at x 240, y 0.
    double scale
        = std::min(static_cast<double>(windowWidth) / width, static_cast<double>(windowHeight) / height);
    int32_t vw = static_cast<int32_t>(std::lround(width * scale));
    int32_t vh = static_cast<int32_t>(std::lround(height * scale));
    return {(windowWidth - vw) / 2, (windowHeight - vh) / 2, vw, vh};
}

void PLAT_SetFrameSize(int32_t width, int32_t height)
{
    frameWidth = width;
    frameHeight = height;
}

void PLAT_WindowToFrame(int32_t windowWidth, int32_t windowHeight, int32_t* x, int32_t* y)
{
    PlatFrameView view = PLAT_FrameView(windowWidth, windowHeight, frameWidth, frameHeight);
    if (!usable(view))
        return;
    *x = to_frame(*x, view.x, view.width, frameWidth);
    *y = to_frame(*y, view.y, view.height, frameHeight);
}

void PLAT_FrameToWindow(int32_t windowWidth, int32_t windowHeight, int32_t* x, int32_t* y)
{
    PlatFrameView view = PLAT_FrameView(windowWidth, windowHeight, frameWidth, frameHeight);
    if (!usable(view))
        return;
    *x = to_window(*x, view.x, view.width, frameWidth);
    *y = to_window(*y, view.y, view.height, frameHeight);
}

void PLAT_ScaleMotion(
    PlatMotionScaler* scaler, int32_t windowWidth, int32_t windowHeight, int32_t* dx, int32_t* dy)
{
    PlatFrameView view = PLAT_FrameView(windowWidth, windowHeight, frameWidth, frameHeight);
    if (!usable(view))
        return;
    *dx = scale_motion(&scaler->restX, *dx, view.width, frameWidth);
    *dy = scale_motion(&scaler->restY, *dy, view.height, frameHeight);
}
