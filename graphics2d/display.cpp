/*
 * Defines the shared screen state and answers layout, depth, pen shift and visible bitmap from
 * gDisplay, with a fallback for each while it is null.
 */
#include "graphics2d/display.h"

DisplayRecord* gDisplay = nullptr;
PlatWindow gMainWindow = 0;
DDDisplay* gDirectDraw = nullptr;
DDSurface* gPrimarySurface = nullptr;
DDSurface* gBackSurface = nullptr;
PlatRect gScreenRect = {0, 0, 0, 0};
bool gGammaControl = false;
DDGammaRamp gSavedGammaRamp = {};

ChannelLayout RBM_DisplayChannels(int32_t bitsPerPixel)
{
    const DisplayRecord* display = gDisplay;
    // A record with any channel width still zero is treated like no record, so the default layout
    // is used.
    if (display && display->redWidth > 0 && display->greenWidth > 0 && display->blueWidth > 0) {
        return {{display->redShift, display->greenShift, display->blueShift},
            {display->redWidth, display->greenWidth, display->blueWidth}};
    }
    return bitsPerPixel == 16 ? kLayout565 : kLayoutBgr;
}

int32_t RBM_DisplayDepth()
{
    return gDisplay ? gDisplay->depth : 0;
}

int32_t RBM_DisplayPenShift()
{
    return gDisplay ? gDisplay->penShift : 0;
}

RBM* RBM_ScreenBitmap()
{
    return gDisplay ? gDisplay->visible : nullptr;
}
