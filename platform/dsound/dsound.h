#pragma once
// The sound device: a DirectSound-shaped mixer of sound buffers with volumes in hundredths of a decibel
// (millibels, 0 = full, -10000 = silent), pans in millibels (-10000 left only .. 10000 right only) and
// frequencies in hertz; 3-D buffers and a listener whose settings can be deferred and committed at once;
// and streaming buffers that queue blocks of samples one after the other.
// Coordinates are left-handed (x right, y up, z into the screen) as the game gives them; a back end on a
// right-handed library turns them. Back ends: OpenAL Soft (al_dsound.cpp, installed by the real back
// ends), a null one that opens no device, and a recording one for tests (recording_dsound.h).

#include <cstddef>
#include <cstdint>

struct SoundBuffer; // one voice of a sample; duplicates share the sample data
struct SoundStream; // a voice that plays queued blocks

// Buffer description flags.
constexpr uint32_t DSBCAPS_STATIC = 0x02;
constexpr uint32_t DSBCAPS_LOCSOFTWARE = 0x08;
constexpr uint32_t DSBCAPS_CTRL3D = 0x10;
constexpr uint32_t DSBCAPS_CTRLFREQUENCY = 0x20;
constexpr uint32_t DSBCAPS_CTRLPAN = 0x40;
constexpr uint32_t DSBCAPS_CTRLVOLUME = 0x80;

// Buffer status bits.
constexpr uint32_t DSBSTATUS_PLAYING = 0x1;
constexpr uint32_t DSBSTATUS_LOOPING = 0x4;

constexpr int32_t DSBVOLUME_MIN = -10000;
constexpr int32_t DSBVOLUME_MAX = 0;
constexpr int32_t DSBPAN_LEFT = -10000;
constexpr int32_t DSBPAN_RIGHT = 10000;

// A mono PCM sample: 8-bit unsigned or 16-bit signed little-endian samples.
struct SoundBufferDesc {
    uint32_t flags; // DSBCAPS_*
    uint32_t bytes;
    uint32_t rate; // Hz
    uint16_t bits; // 8 or 16
};

// All parameters of a 3-D buffer; angles in degrees, volumes in millibels.
struct Sound3DParams {
    float position[3];
    float velocity[3];
    uint32_t insideConeAngle;
    uint32_t outsideConeAngle;
    float coneOrientation[3];
    int32_t coneOutsideVolume;
    float minDistance;
    float maxDistance;
};

constexpr size_t kSoundDeviceGuidSize = 16;

// One device of the listing: its 16-byte id (null for the default device, which comes first), the text
// shown for it and the name it opens by (null for the default device). Answer false to stop the listing.
using SoundDeviceCallback
    = bool (*)(const uint8_t* guid, const char* description, const char* name, void* context);

struct PlatformSound {
    // Opens the device (null name: the default one) mixing at `rate` Hz; false when there is none.
    bool (*open)(const char* deviceName, uint32_t rate);
    void (*close)();
    // The master volume of everything the device mixes (the primary buffer's).
    bool (*getPrimaryVolume)(int32_t* millibels);
    bool (*setPrimaryVolume)(int32_t millibels);
    // The listener: false when the device has none or the call failed. Deferred settings wait for the
    // commit.
    bool (*setListenerFactors)(float doppler, float distance, float rolloff, bool deferred);
    bool (*setListenerPosition)(const float position[3], bool deferred);
    bool (*setListenerVelocity)(const float velocity[3], bool deferred);
    bool (*setListenerOrientation)(const float front[3], const float top[3], bool deferred);
    bool (*commitListener)();
    // A buffer with a copy of the samples (`data` holds desc.bytes bytes), or null.
    SoundBuffer* (*createBuffer)(const SoundBufferDesc* desc, const void* data);
    // A further voice of the same samples, with the original's description; null on failure.
    SoundBuffer* (*duplicateBuffer)(SoundBuffer* original);
    void (*releaseBuffer)(SoundBuffer* buffer);
    bool (*setVolume)(SoundBuffer* buffer, int32_t millibels);
    bool (*setPan)(SoundBuffer* buffer, int32_t millibels);
    bool (*setFrequency)(SoundBuffer* buffer, uint32_t hertz);
    // Plays from the current position; a stopped buffer keeps its position.
    bool (*play)(SoundBuffer* buffer, bool loop);
    bool (*stop)(SoundBuffer* buffer);
    uint32_t (*getStatus)(SoundBuffer* buffer);
    // The play position in bytes.
    uint32_t (*getPosition)(SoundBuffer* buffer);
    bool (*setPosition)(SoundBuffer* buffer, uint32_t bytes);
    // 3-D settings; false for a buffer made without DSBCAPS_CTRL3D.
    bool (*set3DParameters)(SoundBuffer* buffer, const Sound3DParams* params, bool deferred);
    bool (*set3DPosition)(SoundBuffer* buffer, const float position[3], bool deferred);
    bool (*set3DVelocity)(SoundBuffer* buffer, const float velocity[3], bool deferred);
    bool (*setConeOutsideVolume)(SoundBuffer* buffer, int32_t millibels, bool deferred);
    // Streams of 16-bit samples (1 or 2 channels): blocks are queued behind each other and played in
    // turn; finished blocks count as processed until they are taken back.
    SoundStream* (*createStream)(uint32_t rate, uint16_t channels);
    void (*releaseStream)(SoundStream* stream);
    bool (*queueBlock)(SoundStream* stream, const int16_t* samples, uint32_t frames);
    // Takes back the finished blocks; answers how many there were.
    uint32_t (*unqueueProcessed)(SoundStream* stream);
    uint32_t (*queuedBlocks)(SoundStream* stream);
    bool (*playStream)(SoundStream* stream);
    bool (*stopStream)(SoundStream* stream);
    bool (*setStreamVolume)(SoundStream* stream, int32_t millibels);
    bool (*setStreamRate)(SoundStream* stream, float factor);
    // The frames played of the stream since it was made.
    uint64_t (*streamFramesPlayed)(SoundStream* stream);
    // Lists the output devices; false when they cannot be listed (also when the back end has no listing
    // and leaves this null).
    bool (*enumerateDevices)(SoundDeviceCallback callback, void* context);
};

// The device in use: the null back end until one is installed.
extern const PlatformSound* gSound;
extern const PlatformSound kNullSound;
// OpenAL Soft, in the real back-end library.
extern const PlatformSound kOpenAlSound;

// Millibels as an amplitude factor, and back; the factor of -10000 and below is 0.
float PLAT_MillibelsToGain(int32_t millibels);
// The 16-byte id of a device name: a hash of the name, the same in every run.
void PLAT_SoundDeviceGuid(const char* name, uint8_t guid[kSoundDeviceGuidSize]);
