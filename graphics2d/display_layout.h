#pragma once
// The display's pixel layout as the bitmap code reads it: channel shifts and widths, the pen shift and
// the depth. Without an open screen (tools, tests), 16-bit pixels are 5-6-5 and 24- and 32-bit pixels
// are blue, green, red in bytes 0, 1, 2.

#include <cstdint>

struct RBM;

struct ChannelLayout {
    int16_t shift[3]; // red, green, blue
    int16_t width[3];
};

constexpr ChannelLayout kLayout565 = {{11, 5, 0}, {5, 6, 5}};
constexpr ChannelLayout kLayoutBgr = {{16, 8, 0}, {8, 8, 8}};

// The display's channels; the default of the given bits per pixel when no screen is open.
ChannelLayout RBM_DisplayChannels(int32_t bitsPerPixel);
// The display's depth in bits, 0 when no screen is open.
int32_t RBM_DisplayDepth();
// The shift that places a pen in a remapped pixel byte.
int32_t RBM_DisplayPenShift();
// The visible screen bitmap, or null.
RBM* RBM_ScreenBitmap();
