/*
 * Cuts each channel to its top byte before the search, so 0xff000000 counts as 255; without a
 * palette the pen is 0.
 */
#include "flight/hud_pens.h"

int16_t HUD_FindNearestPen(uint32_t red, uint32_t green, uint32_t blue, const RBMPalette* palette)
{
    if (!palette)
        return 0;
    return static_cast<int16_t>(
        RBM_NearestPen(palette, 0, RBM_PaletteCount(palette), static_cast<int32_t>(red >> 24),
            static_cast<int32_t>(green >> 24), static_cast<int32_t>(blue >> 24)));
}
