#pragma once
// The CD-audio device: a virtual disc is a folder of numbered audio track files ("01.ogg", "2.wav",
// ...); track n is the file whose name is the number n before the extension. Track lengths come in
// minutes, seconds and frames (75 a second) packed as bits 0-7, 8-15 and 16-23. A track that plays to
// its end posts MM_MCINOTIFY (wParam MCI_NOTIFY_SUCCESSFUL, lParam the device id) to the window given
// to play; a stopped track posts nothing. Back ends: FFmpeg decoding into OpenAL Soft on a worker
// thread (ff_cdaudio.cpp, installed by the real back ends), a null one that opens no disc, and a
// recording one for tests (recording_cdaudio.h).

#include <cstdint>

#include "platform/os/os.h"

struct PlatformCdAudio {
    // Opens the folder as a disc; answers the device id, or 0 when it has no track.
    uint32_t (*open)(const char* folder);
    void (*close)(uint32_t device);
    // The highest track number; false on failure.
    bool (*trackCount)(uint32_t device, int32_t* count);
    bool (*trackLength)(uint32_t device, int32_t track, uint32_t* msf);
    // Plays the track from its start; `notify` (may be null) gets the end message.
    bool (*play)(uint32_t device, int32_t track, PlatWindow notify);
    bool (*stop)(uint32_t device);
    // The music level, 0 silent .. 65535 full.
    void (*setVolume)(uint32_t level);
};

extern const PlatformCdAudio* gCdAudio;
extern const PlatformCdAudio kNullCdAudio;
extern const PlatformCdAudio kFfmpegCdAudio;

// Milliseconds as minutes, seconds and frames, and back (a frame is 1/75 s; the frames round down).
uint32_t PLAT_MillisecondsToMsf(uint64_t ms);
uint32_t PLAT_MsfToMilliseconds(uint32_t msf);
