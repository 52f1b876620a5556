/*
 * Provides the device that opens no disc, which gCdAudio points to at the start, and the
 * conversions between milliseconds and packed disc time.
 */
#include "platform/cdaudio/cdaudio.h"

#include <algorithm>

const PlatformCdAudio kNullCdAudio = {
    [](const char*) -> uint32_t { return 0; },
    [](uint32_t) {},
    [](uint32_t, int32_t*) { return false; },
    [](uint32_t, int32_t, uint32_t*) { return false; },
    [](uint32_t, int32_t, PlatWindow) { return false; },
    [](uint32_t) { return false; },
    [](uint32_t) {},
};
const PlatformCdAudio* gCdAudio = &kNullCdAudio;

uint32_t PLAT_MillisecondsToMsf(uint64_t ms)
{
    // The limits keep each part within its byte. 61500 ms becomes 1 minute, 1 second and 37
    // frames, and converts back to 61493 ms because both directions round down.
    const uint64_t minutes = std::min<uint64_t>(ms / 60000, 255);
    const uint64_t rest = ms - minutes * 60000;
    const uint64_t seconds = std::min<uint64_t>(rest / 1000, 255);
    const uint64_t frames = std::min<uint64_t>((rest - seconds * 1000) * 75 / 1000, 74);
    return static_cast<uint32_t>(minutes | seconds << 8 | frames << 16);
}

uint32_t PLAT_MsfToMilliseconds(uint32_t msf)
{
    return (msf & 0xff) * 60000 + ((msf >> 8) & 0xff) * 1000 + ((msf >> 16) & 0xff) * 1000 / 75;
}
