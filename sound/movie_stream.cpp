/*
 * Plays one media file: decoded audio goes in blocks to a device stream, and the video frame that
 * is due is copied into a bitmap. MOV_UpdateStream is the regular step; it tops up the audio
 * through MOV_PumpAudio, asks MOV_StreamPosition for the time and moves the video forward to it.
 * While audio plays, its played frames are the clock, otherwise gMovieClock times the rate, and
 * the position is carried over at each switch. Times are in microseconds. A seek leaves the stream
 * stopped, and the next update starts it.
 */
#include "sound/movie_stream.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "graphics2d/services.h"
#include "system/services.h"

namespace {

int64_t steady_micros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool has_audio(const MOVStream* s)
{
    return s->sound != nullptr;
}

bool has_video(const MOVStream* s)
{
    return !(s->flags & MOVF_NOVIDEO);
}

void release_audio(MOVStream* s)
{
    if (s->sound)
        gSound->releaseStream(s->sound);
    s->sound = nullptr;
    delete[] s->chunk;
    s->chunk = nullptr;
    s->audioState = 0;
}

// A fresh empty ring with the stream's volume and rate; false when the device gives none.
bool renew_ring(MOVStream* s)
{
    // The old ring goes together with its queued blocks. Volume and rate are kept in the stream,
    // since a new ring has neither. On false s->sound is null, but the chunk remains until
    // release_audio.
    if (s->sound)
        gSound->releaseStream(s->sound);
    s->sound = gSound->createStream(s->info.audioRate, s->info.audioChannels);
    if (!s->sound)
        return false;
    gSound->setStreamVolume(s->sound, s->volume);
    gSound->setStreamRate(s->sound, s->rate);
    s->audioState = 0;
    return true;
}

// The memory layout of a bitmap without a surface: the display's channels at its depth.
DDPixelFormat memory_format(const RBM* bitmap)
{
    DDPixelFormat format {};
    format.bitCount = static_cast<uint32_t>(bitmap->depth);
    const ChannelLayout layout = RBM_DisplayChannels(bitmap->depth);
    uint32_t* masks[3] = {&format.redMask, &format.greenMask, &format.blueMask};
    for (int c = 0; c < 3; ++c)
        if (layout.width[c] > 0 && layout.width[c] < 32)
            *masks[c] = ((1u << layout.width[c]) - 1) << layout.shift[c];
    return format;
}

} // namespace

// Can be replaced, but not while a stream runs: clockAtStart would then come from another origin
// than the next reading.
int64_t (*gMovieClock)() = steady_micros;
int32_t gMovieChunkCounter = 0;

MOVStream* MOV_OpenStream(const char* name, uint32_t flags)
{
    flags |= MOVF_OWNAUDIO;
    MediaFile* file = gMedia->open(name, !(flags & MOVF_NOVIDEO), !(flags & MOVF_NOAUDIO));
    if (!file)
        return nullptr;
    auto* s = new MOVStream {};
    s->file = file;
    s->rate = 1.0f;
    gMedia->info(file, &s->info);
    if (!s->info.hasVideo)
        flags |= MOVF_NOVIDEO;
    if (!s->info.hasAudio)
        flags |= MOVF_NOAUDIO;
    s->flags = flags;
    if (!(flags & MOVF_NOAUDIO)) {
        gMovieChunkCounter = (gMovieChunkCounter + 1) % 4;
        const uint32_t block = 2u * s->info.audioChannels;
        const uint64_t perSecond = uint64_t(s->info.audioRate) * block;
        // Streams with audio take turns at 160, 170, 180 and 150 ms per block, cut to whole sample
        // frames. For the second such stream, at 22050 Hz mono, 44100 * 170 / 1000 = 7497 is cut
        // to 7496 bytes.
        s->chunkBytes = static_cast<uint32_t>(
            perSecond * uint64_t(150 + 10 * gMovieChunkCounter) / 1000 / block * block);
        if (s->chunkBytes > 0)
            s->chunk = new int16_t[s->chunkBytes / 2];
        if (s->chunkBytes == 0 || !renew_ring(s)) {
            release_audio(s);
            s->flags |= MOVF_NOAUDIO;
            if (!has_video(s)) {
                MOV_CloseStream(s);
                return nullptr;
            }
        }
    }
    return s;
}

void MOV_CloseStream(MOVStream* stream)
{
    if (!stream)
        return;
    release_audio(stream);
    if (stream->file)
        gMedia->close(stream->file);
    delete stream;
}

int64_t MOV_StreamPosition(const MOVStream* s)
{
    if (!s->started)
        return s->position;
    // The rate is not applied here, because played frames already measure media time: 11025 frames
    // at 22050 Hz are 500000. On the movie clock, 1000000 at rate 0.5 gives the same.
    if (has_audio(s) && (s->audioState & MOVA_PLAYING)) {
        const uint64_t played = gSound->streamFramesPlayed(s->sound) - s->framesAtStart;
        return s->position + static_cast<int64_t>(played * 1000000 / s->info.audioRate);
    }
    return s->position + static_cast<int64_t>(double(gMovieClock() - s->clockAtStart) * s->rate);
}

// The clock goes on from where it stands, counted afresh from now (by the audio or the movie clock).
static void rebase_clock(MOVStream* s)
{
    // The position comes first: it is computed from the start marks that the next lines overwrite.
    s->position = MOV_StreamPosition(s);
    s->clockAtStart = gMovieClock();
    if (has_audio(s))
        s->framesAtStart = gSound->streamFramesPlayed(s->sound);
}

int32_t MOV_SeekStream(MOVStream* s, int32_t minutes, int32_t seconds, int32_t ms)
{
    if (s->started)
        MOV_StopStream(s);
    const int64_t time
        = std::max<int64_t>(int64_t(minutes) * 60000000 + int64_t(seconds) * 1000000 + int64_t(ms) * 1000, 0);
    if (!gMedia->seek(s->file, time))
        return 0;
    // The ring still holds blocks from the old place, so it is replaced. If that fails, the stream
    // goes on without sound by the movie clock.
    if (has_audio(s) && !renew_ring(s)) {
        release_audio(s);
        s->flags |= MOVF_NOAUDIO;
    }
    s->position = time;
    s->frameTime = time;
    s->videoEnded = 0;
    return 1;
}

int32_t MOV_StopStream(MOVStream* s)
{
    // Read while started and MOVA_PLAYING are still set; once started is 0, MOV_StreamPosition
    // just returns the stored position.
    if (s->started)
        s->position = MOV_StreamPosition(s);
    s->started = 0;
    if (has_audio(s)) {
        if (!gSound->stopStream(s->sound))
            return 0;
        s->audioState &= ~MOVA_PLAYING; // the queued blocks stay and play on at the next start
    }
    return 1;
}

int32_t MOV_SetStreamRate(MOVStream* s, double factor)
{
    if ((s->flags & MOVF_TIMESEEK) || !(factor > 0) || factor > 255)
        return 0;
    // Time gone by must be counted at the old rate. On the movie clock, 10 s at rate 1 followed by
    // a change to 2 would otherwise jump to 20 s.
    if (s->started)
        rebase_clock(s);
    s->rate = static_cast<float>(factor);
    if (has_audio(s) && !gSound->setStreamRate(s->sound, s->rate))
        return 0;
    return 1;
}

int32_t MOV_SetStreamVolume(MOVStream* s, int32_t millibels)
{
    if (!has_audio(s))
        return 0;
    s->volume = std::clamp(millibels, DSBVOLUME_MIN, DSBVOLUME_MAX);
    return gSound->setStreamVolume(s->sound, s->volume) ? 1 : 0;
}

// Answers 0 on failure, 1 while audio is still to come or to be heard, and 2 once the file has no
// more and the queue is empty.
int32_t MOV_PumpAudio(MOVStream* s)
{
    if (!has_audio(s))
        return 1;
    gSound->unqueueProcessed(s->sound);
    uint32_t queued = gSound->queuedBlocks(s->sound);
    if (s->audioState & MOVA_ENDED) {
        if (queued > 0)
            return 1;
        if (s->audioState & MOVA_PLAYING) {
            // Rebased while MOVA_PLAYING is still set, so the position comes from the frames
            // heard; remaining video then runs on the movie clock from there.
            rebase_clock(s);
            gSound->stopStream(s->sound);
            s->audioState &= ~MOVA_PLAYING;
        }
        return 2;
    }
    const bool underrun = (s->audioState & MOVA_PLAYING) && queued == 0;
    const uint32_t chunkFrames = s->chunkBytes / (2u * s->info.audioChannels);
    // Normally at most two blocks a call; up to eight after a playing ring ran empty, and no more
    // than kMovieChunks queued.
    for (int n = underrun ? 8 : 2; n > 0 && queued < kMovieChunks; --n) {
        const int32_t frames = gMedia->readAudio(s->file, s->chunk, chunkFrames);
        if (frames < 0)
            return 0;
        if (frames == 0) {
            s->audioState |= MOVA_ENDED;
            break;
        }
        if (!gSound->queueBlock(s->sound, s->chunk, static_cast<uint32_t>(frames)))
            return 0;
        ++queued;
    }
    if (!(s->audioState & MOVA_PLAYING) && queued > 0) {
        if (!gSound->playStream(s->sound))
            return 0;
        // Taken before MOVA_PLAYING is set, so it is still the movie clock's position, and the
        // frame count goes on from it.
        s->position = MOV_StreamPosition(s);
        s->framesAtStart = gSound->streamFramesPlayed(s->sound);
        s->audioState |= MOVA_PLAYING;
    } else if (!(s->audioState & MOVA_PLAYING) && (s->audioState & MOVA_ENDED)) {
        return 2;
    }
    return 1;
}

int32_t MOV_CopyFrame(MOVStream* s, RBM* target)
{
    DDSurface* surface = RBM_SurfaceOf(target);
    DDPixelFormat format = memory_format(target);
    if (surface) {
        DDSurfaceDesc desc {};
        if (gDDraw->getSurfaceDesc(surface, &desc) != DD_OK || RBM_LockBitmaps(nullptr, target) == 2)
            return 0;
        format = desc.format;
    }
    MediaPicture picture {};
    int32_t copied = 0;
    if (target->pixels && gMedia->convertVideo(s->file, &format, &picture)) {
        // Clipped from the top left, not scaled: a 320x240 picture in a 256x256 bitmap fills 256
        // columns and 240 rows.
        const int32_t w = std::min<int32_t>(target->width, picture.width);
        const int32_t h = std::min<int32_t>(target->height, picture.height);
        const size_t rowBytes = size_t(std::max(w, 0)) * (format.bitCount / 8);
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(target->pixels + ptrdiff_t(y) * target->rowStep,
                picture.pixels + ptrdiff_t(y) * picture.pitch, rowBytes);
        copied = 1;
    }
    // Reached whether or not the conversion worked, so the lock taken above is released either
    // way.
    if (surface)
        RBM_UnlockBitmaps(nullptr, target);
    return copied;
}

int32_t MOV_UpdateStream(MOVStream* s, RBM* target)
{
    const bool starting = !s->started;
    const int64_t startPosition = s->position;
    if (starting) {
        s->started = 1;
        s->clockAtStart = gMovieClock();
        if (has_audio(s))
            s->framesAtStart = gSound->streamFramesPlayed(s->sound);
    }
    int32_t audio = 1;
    if (has_audio(s)) {
        audio = MOV_PumpAudio(s);
        if (audio == 0)
            return 0;
        if ((s->audioState & MOVA_PLAYING) && !gSound->playStream(s->sound))
            return 0;
    }
    if (starting) { // the clock starts from the start position once the ring plays, not while it fills
        s->position = startPosition;
        s->clockAtStart = gMovieClock();
        if (has_audio(s))
            s->framesAtStart = gSound->streamFramesPlayed(s->sound);
    }
    if (!has_video(s))
        return audio;
    const int64_t clock = MOV_StreamPosition(s);
    // Late frames are passed over: with frames 40000 apart and a clock of 100000, those at 0,
    // 40000 and 80000 are advanced and the last is shown, while 120000 waits. kMaxFramesPerUpdate
    // bounds the catching up in one update.
    for (int32_t n = 0; n < kMaxFramesPerUpdate && !s->videoEnded; ++n) {
        int64_t time = 0;
        const int32_t r = gMedia->peekVideo(s->file, &time);
        if (r == MEDIA_FAILED)
            return 0;
        if (r == MEDIA_END) {
            s->videoEnded = 1;
            break;
        }
        if (time > clock)
            break;
        gMedia->advanceVideo(s->file);
        s->frameTime = time;
    }
    // Copied on each update, also when no new frame came due; a failed copy does not end the
    // stream.
    if (target)
        MOV_CopyFrame(s, target);
    // The last frame keeps its own duration: one at 9960000 lasting 40000 ends at 10000000. Any
    // audio must have finished too.
    const bool videoDone = s->videoEnded && clock >= s->frameTime + s->info.frameTime;
    return videoDone && (audio == 2 || !has_audio(s)) ? 2 : 1;
}
