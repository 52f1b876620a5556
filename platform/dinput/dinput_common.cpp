#include "platform/dinput/dinput.h"

namespace {
constexpr int64_t kRawStop = 32767;
} // namespace

int32_t PLAT_ScaleAxis(int32_t raw, const DIAxisSetting& setting)
{
    int64_t value = raw < -kRawStop ? -kRawStop : raw > kRawStop ? kRawStop : raw;
    int64_t low = setting.minimum, high = setting.maximum;
    if (high < low)
        return setting.minimum;
    int64_t zone = setting.deadZone <= 0 ? 0
        : setting.deadZone >= 10000      ? kRawStop
                                         : setting.deadZone * kRawStop / 10000;
    // The travel outside the zone, signed, over the live part of each half; a zone over the whole
    // range leaves the centre.
    int64_t live = zone >= kRawStop ? 1 : kRawStop - zone;
    int64_t magnitude = value < 0 ? -value : value;
    int64_t excess = magnitude <= zone ? 0 : magnitude - zone;
    int64_t travel = value < 0 ? -excess : excess;
    // Twice the result is low + high + travel * (high - low) / live; halved with rounding away from the
    // centre, so that opposite positions read opposite values.
    int64_t numerator = (low + high) * live + travel * (high - low);
    int64_t denominator = 2 * live;
    int64_t result = numerator >= 0 ? (numerator + live) / denominator : -((-numerator + live) / denominator);
    return static_cast<int32_t>(result);
}

uint32_t PLAT_HatDirection(uint8_t hatBits)
{
    constexpr uint8_t up = 1, right = 2, down = 4, left = 8;
    switch (hatBits & 0xF) {
    case up:
        return 0;
    case up | right:
        return 4500;
    case right:
        return 9000;
    case down | right:
        return 13500;
    case down:
        return 18000;
    case down | left:
        return 22500;
    case left:
        return 27000;
    case up | left:
        return 31500;
    default:
        return 0xFFFFFFFF;
    }
}
