#pragma once
// Movie streams: one media file per movie, decoded in the frame loop. Video frames are paced by the
// media clock (the played audio while there is audio, else the movie clock times the rate): each
// update shows the newest frame whose time is at or before the clock, converted once into the target
// bitmap's format and copied into the target every update. Audio goes to a ring of 16 blocks queued on
// a stream of the sound device, two blocks topped up per update, eight after an underrun.

#include <cstdint>

#include "platform/dsound/dsound.h"
#include "platform/media/media.h"

struct RBM;

// Stream flags.
constexpr uint32_t MOVF_NOAUDIO = 0x008;
constexpr uint32_t MOVF_NOVIDEO = 0x010;
constexpr uint32_t MOVF_TIMESEEK = 0x020; // seek and time in 100-ns units; the rate cannot change
constexpr uint32_t MOVF_OWNAUDIO = 0x040; // always set at open

// Audio states.
constexpr uint32_t MOVA_PLAYING = 0x2;
constexpr uint32_t MOVA_ENDED = 0x4;

constexpr int32_t kMovieChunks = 16;
// Frames decoded in one update at most, so that a movie far behind its clock catches up over several
// frames instead of blocking one.
constexpr int32_t kMaxFramesPerUpdate = 4;

struct MOVStream {
    MediaFile* file;
    MediaInfo info;
    SoundStream* sound; // the ring of queued blocks; null without audio
    int16_t* chunk; // one chunk of samples being filled
    uint32_t chunkBytes;
    uint32_t audioState; // MOVA_*
    int32_t started; // 1 while running
    uint32_t flags;
    int32_t volume; // millibels
    float rate;
    // The media clock: `position` microseconds when it last started (or stopped), then the played
    // audio frames since `framesAtStart`, or the movie clock since `clockAtStart` times the rate.
    int64_t position;
    int64_t clockAtStart;
    uint64_t framesAtStart;
    int64_t frameTime; // microseconds of the current video frame
    int32_t videoEnded; // no frame follows the current one
};

// The movie clock in microseconds; tests put their own in.
extern int64_t (*gMovieClock)();
// Varies the chunk length of successive streams with audio: 0..3.
extern int32_t gMovieChunkCounter;

MOVStream* MOV_OpenStream(const char* name, uint32_t flags);
void MOV_CloseStream(MOVStream* stream);
int32_t MOV_SeekStream(MOVStream* stream, int32_t minutes, int32_t seconds, int32_t ms);
int32_t MOV_StopStream(MOVStream* stream);
// The factor is the speed (1 = normal): 1/0; 0 with MOVF_TIMESEEK or a factor not above 0.
int32_t MOV_SetStreamRate(MOVStream* stream, double factor);
// The volume of the stream's sound in millibels: 1, or 0 without audio.
int32_t MOV_SetStreamVolume(MOVStream* stream, int32_t millibels);
// The media clock in microseconds.
int64_t MOV_StreamPosition(const MOVStream* stream);
// One step: 0 failure, 1 going on, 2 ended. A null target decodes without drawing.
int32_t MOV_UpdateStream(MOVStream* stream, RBM* target);
// Tops up the audio ring: 0 failure, 1 going on, 2 audio ended and played.
int32_t MOV_PumpAudio(MOVStream* stream);
// The current frame into the target, clipped to both sizes: 1 copied, 0 not (no frame, a format the
// converter lacks, a surface that does not lock).
int32_t MOV_CopyFrame(MOVStream* stream, RBM* target);
