/*
 * Supplies the sound table whose operations all fail at once: bool calls answer false, makers of
 * buffers and streams return null, and states and counts are 0. gSound starts out pointing at it,
 * so the entries filled in here can be called before a device is installed. Two helpers that need
 * no device live here too, the volume conversion and the device id hash.
 */
#include <cmath>

#include "platform/dsound/dsound.h"

namespace {

bool no_open(const char*, uint32_t)
{
    return false;
}
void no_close() { }
bool no_get_volume(int32_t*)
{
    return false;
}
bool no_set(int32_t)
{
    return false;
}
bool no_factors(float, float, float, bool)
{
    return false;
}
bool no_vector(const float*, bool)
{
    return false;
}
bool no_orientation(const float*, const float*, bool)
{
    return false;
}
bool no_commit()
{
    return false;
}
SoundBuffer* no_create(const SoundBufferDesc*, const void*)
{
    return nullptr;
}
SoundBuffer* no_duplicate(SoundBuffer*)
{
    return nullptr;
}
void no_release(SoundBuffer*) { }
bool no_buffer_value(SoundBuffer*, int32_t)
{
    return false;
}
bool no_frequency(SoundBuffer*, uint32_t)
{
    return false;
}
bool no_play(SoundBuffer*, bool)
{
    return false;
}
bool no_buffer(SoundBuffer*)
{
    return false;
}
uint32_t no_status(SoundBuffer*)
{
    return 0;
}
bool no_params(SoundBuffer*, const Sound3DParams*, bool)
{
    return false;
}
bool no_buffer_vector(SoundBuffer*, const float*, bool)
{
    return false;
}
bool no_buffer_value_deferred(SoundBuffer*, int32_t, bool)
{
    return false;
}
SoundStream* no_stream(uint32_t, uint16_t)
{
    return nullptr;
}
void no_release_stream(SoundStream*) { }
bool no_queue(SoundStream*, const int16_t*, uint32_t)
{
    return false;
}
uint32_t no_count(SoundStream*)
{
    return 0;
}
bool no_stream_call(SoundStream*)
{
    return false;
}
bool no_stream_value(SoundStream*, int32_t)
{
    return false;
}
bool no_stream_rate(SoundStream*, float)
{
    return false;
}
uint64_t no_frames(SoundStream*)
{
    return 0;
}

} // namespace

// Entries are matched by position, so their order must follow PlatformSound. The last member,
// enumerateDevices, gets no entry and is therefore null.
const PlatformSound kNullSound = {no_open, no_close, no_get_volume, no_set, no_factors, no_vector, no_vector,
    no_orientation, no_commit, no_create, no_duplicate, no_release, no_buffer_value, no_buffer_value,
    no_frequency, no_play, no_buffer, no_status, no_status, [](SoundBuffer*, uint32_t) { return false; },
    no_params, no_buffer_vector, no_buffer_vector, no_buffer_value_deferred, no_stream, no_release_stream,
    no_queue, no_count, no_count, no_stream_call, no_stream_call, no_stream_value, no_stream_rate, no_frames};
const PlatformSound* gSound = &kNullSound;

float PLAT_MillibelsToGain(int32_t millibels)
{
    if (millibels <= DSBVOLUME_MIN)
        return 0.0f;
    // A factor is 10^(dB / 20) and a decibel has 100 millibels, hence 2000: 0 gives 1, -2000 gives
    // 0.1. Positive values are not capped and give more than 1.
    return std::pow(10.0f, static_cast<float>(millibels) / 2000.0f);
}

void PLAT_SoundDeviceGuid(const char* name, uint8_t guid[kSoundDeviceGuidSize])
{
    // Two FNV-1a hashes of the name with different starting values, little-endian.
    uint64_t halves[2] = {0xCBF29CE484222325ull, 0x84222325CBF29CE4ull};
    // The cast keeps characters above 127 from being sign-extended into the hash. A null name
    // hashes like an empty one.
    for (uint64_t& h : halves)
        for (const char* c = name ? name : ""; *c; ++c)
            h = (h ^ static_cast<uint8_t>(*c)) * 0x100000001B3ull;
    // Bytes 0 to 7 come from the first half and 8 to 15 from the second; byte 9 is bits 8 to 15 of
    // halves[1].
    for (size_t i = 0; i < kSoundDeviceGuidSize; ++i)
        guid[i] = static_cast<uint8_t>(halves[i / 8] >> (8 * (i % 8)));
}
