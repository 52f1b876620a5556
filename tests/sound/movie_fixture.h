#pragma once
// Movies on the FFmpeg media device and the recording sound device: sample movies made by our movie
// writer in the test's data root, a movie clock the test sets, and 16-bit bitmaps to play into.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "graphics2d/services.h"
#include "sound/services.h"
#include "tests/sound/sound_fixture.h"
#include "tools/movies/movie_writer.h"

struct BitmapFree {
    void operator()(RBM* bitmap) const { RBM_FreeBitmap(bitmap); }
};
using Bitmap = std::unique_ptr<RBM, BitmapFree>;

class MovieTest : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        gMedia = &kFfmpegMedia;
        gMovieClock = [] { return now(); };
        now() = 0;
        gMovieChunkCounter = 0;
        ASSERT_TRUE(gSound->open(nullptr, 44100));
    }
    void TearDown() override
    {
        gMedia = &kNullMedia;
        SoundTest::TearDown();
    }
    static int64_t& now()
    {
        static int64_t micros = 0;
        return micros;
    }
    void setMs(int64_t ms) { now() = ms * 1000; }
    // A movie of `frames` frames of 64 x 48 (and audio when the rate is not 0) under the name.
    void writeMovie(const std::string& name, int32_t frames, uint32_t audioRate = 0, uint16_t channels = 2,
        int32_t width = 64, int32_t height = 48)
    {
        movies::Movie movie;
        movie.width = width;
        movie.height = height;
        movie.frames = frames;
        movie.audioRate = audioRate;
        movie.audioChannels = channels;
        movie.audioSeconds = 1.0;
        std::string error;
        folder.write(name, "");
        ASSERT_TRUE(movies::WriteMovie(movie, folder.file(name), &error)) << error;
    }
    static Bitmap bitmap16(int16_t width = 64, int16_t height = 48)
    {
        return Bitmap(RBM_AllocBitmap(width, height, 16, RBMF_CHUNKY | RBMF_16BIT | RBMF_NOMASK));
    }
    // The frame number drawn at a pixel of a 5-6-5 bitmap (a surface's is locked for the read).
    static int32_t frameAt(RBM* bitmap, int x, int y)
    {
        const bool surface = RBM_SurfaceOf(bitmap) != nullptr;
        if (surface && RBM_LockBitmaps(nullptr, bitmap) == 2)
            return -1;
        uint16_t p = 0;
        std::memcpy(&p, bitmap->pixels + y * bitmap->rowStep + x * 2, 2);
        if (surface)
            RBM_UnlockBitmaps(nullptr, bitmap);
        const movies::Rgb c = {static_cast<uint8_t>(((p >> 11) & 31) * 255 / 31),
            static_cast<uint8_t>(((p >> 5) & 63) * 255 / 63), static_cast<uint8_t>((p & 31) * 255 / 31)};
        return movies::FrameOfColour(c);
    }
};
