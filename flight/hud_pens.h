#pragma once
// The instruments' pens: the palette entry nearest to a colour, and pen sets found again only when the
// bitmap's palette changes.

#include <cstdint>

#include "graphics2d/services.h"
#include "world/services.h"

// A colour of 8-bit channels.
struct HUDColour {
    uint8_t red, green, blue;
};

// The entry of the palette nearest to the colour whose channels are the top bytes of the three values:
// the smallest sum of squared differences, the first smallest winning, an exact match ending the search.
// 0 for an empty palette or none.
int16_t HUD_FindNearestPen(uint32_t red, uint32_t green, uint32_t blue, const RBMPalette* palette);

// The bitmap's palette, or none for a view.
inline const RBMPalette* HUD_Palette(const RBM* bitmap)
{
    return bitmap && !RBM_IsView(bitmap) ? bitmap->palette : nullptr;
}

// Finds the set's pens for the colours when the bitmap's palette key differs from the set's.
template<int N> void HUD_UpdatePens(HUDPenSet<N>& set, const RBM* bitmap, const HUDColour (&colours)[N])
{
    if (!bitmap || (set.key && set.key == bitmap->paletteKey))
        return;
    const RBMPalette* palette = HUD_Palette(bitmap);
    for (int i = 0; i < N; ++i)
        set.pens[i] = HUD_FindNearestPen(static_cast<uint32_t>(colours[i].red) << 24,
            static_cast<uint32_t>(colours[i].green) << 24, static_cast<uint32_t>(colours[i].blue) << 24,
            palette);
    set.key = bitmap->paletteKey;
}
