#pragma once
// The memory display back end: no window; showing a frame converts the primary surface, through the
// gamma ramp, into an image of 0xRRGGBB pixels that tests compare.

#include <cstdint>
#include <vector>

#include "platform/ddraw/ddraw.h"

struct MemoryShownFrame {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels; // rows top-down
    uint32_t shows = 0;
};

const MemoryShownFrame& memory_ddraw_shown();
void memory_ddraw_reset();
// The image a display shows: its primary surface through its gamma ramp.
void memory_ddraw_render(DDDisplay* display, MemoryShownFrame* frame);
