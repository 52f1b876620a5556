/*
 * Converts a colour to hue, saturation and value in 16.16 with 64-bit intermediates.
 */
#include "engine3d/material_table.h"

#include <cstdint>

namespace {

Fixed fixed_div(int64_t numerator, int64_t denominator)
{
    return static_cast<Fixed>((numerator * 0x10000) / denominator);
}

} // namespace

void R3D_RgbToHsv(const Fixed rgb[3], Fixed hsv[3])
{
    const Fixed red = rgb[0], green = rgb[1], blue = rgb[2];
    Fixed max = red > green ? red : green;
    max = max > blue ? max : blue;
    Fixed min = red < green ? red : green;
    min = min < blue ? min : blue;
    hsv[2] = max;
    const int64_t range = static_cast<int64_t>(max) - min;
    hsv[1] = max > 0 ? fixed_div(range, max) : 0;
    if (hsv[1] == 0) {
        // Returning here also keeps range above zero for the divisions below.
        hsv[0] = 1;
        return;
    }
    int64_t h;
    if (red == max)
        h = fixed_div(static_cast<int64_t>(green) - blue, range);
    else if (green == max)
        h = fixed_div(static_cast<int64_t>(blue) - red, range) + 2 * kFixedOne;
    else
        h = fixed_div(static_cast<int64_t>(red) - green, range) + 4 * kFixedOne;
    // The hue so far counts sectors of 60 degrees. Only the red case can be negative: (1.0, 0,
    // 0.5) gives -0.5, then -30, then 330 degrees.
    h *= 60;
    if (h < 0)
        h += 360 * static_cast<int64_t>(kFixedOne);
    hsv[0] = static_cast<Fixed>(h);
}
