// A movie with video and sound on the real devices: FFmpeg decodes, OpenAL Soft's loopback device plays
// the audio ring, and the frames follow the audio the device has rendered.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics2d/services.h"
#include "platform/dsound/al_dsound.h"
#include "platform/dsound/dsound.h"
#include "platform/media/media.h"
#include "sound/services.h"
#include "tests/support/temp_folder.h"
#include "tools/movies/movie_writer.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kFrameFrames = kRate / 50; // one 20 ms game frame of sound

class MovieOnOpenAl : public ::testing::Test {
protected:
    void SetUp() override
    {
        PLAT_UseOpenAlLoopback(true);
        ASSERT_TRUE(kOpenAlSound.open(nullptr, kRate));
        previousSound = gSound;
        gSound = &kOpenAlSound;
        gMedia = &kFfmpegMedia;
    }
    void TearDown() override
    {
        gMedia = &kNullMedia;
        gSound = previousSound;
        kOpenAlSound.close();
        PLAT_UseOpenAlLoopback(false);
    }
    TempFolder folder {true};
    const PlatformSound* previousSound = nullptr;
};

} // namespace

TEST_F(MovieOnOpenAl, FramesFollowTheRenderedSoundToTheEnd)
{
    movies::Movie movie;
    movie.frames = 25; // one second
    movie.audioRate = kRate;
    std::string error;
    folder.write("mov/00005.dat", "");
    ASSERT_TRUE(movies::WriteMovie(movie, folder.file("mov/00005.dat"), &error)) << error;
    MOVStream* s = MOV_OpenStream("mov/00005.dat", 0);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->sound, nullptr);
    ASSERT_EQ(MOV_SeekStream(s, 0, 0, 0), 1);
    RBM* target = RBM_AllocBitmap(64, 48, 16, RBMF_CHUNKY | RBMF_16BIT | RBMF_NOMASK);
    ASSERT_NE(target, nullptr);
    std::vector<int16_t> mix(kFrameFrames * 2);
    double loudest = 0;
    int frames = 0;
    int32_t r = 1;
    for (; r == 1 && frames < 200; ++frames) {
        r = MOV_UpdateStream(s, target);
        // The clock is the rendered sound: never ahead of it.
        EXPECT_LE(MOV_StreamPosition(s), int64_t(frames) * 20000 + 1000) << frames;
        PLAT_RenderOpenAlLoopback(mix.data(), kFrameFrames);
        for (int16_t v : mix)
            loudest = std::max(loudest, std::abs(double(v)));
    }
    EXPECT_EQ(r, 2);
    // One second of sound at 20 ms a frame, and a little for the ring to start.
    EXPECT_GE(frames, 50);
    EXPECT_LE(frames, 60);
    EXPECT_GT(loudest, 1000.0); // the tone was heard
    uint16_t p = 0;
    std::memcpy(&p, target->pixels, 2);
    const movies::Rgb c = {static_cast<uint8_t>(((p >> 11) & 31) * 255 / 31),
        static_cast<uint8_t>(((p >> 5) & 63) * 255 / 63), static_cast<uint8_t>((p & 31) * 255 / 31)};
    EXPECT_EQ(movies::FrameOfColour(c), 24);
    RBM_FreeBitmap(target);
    MOV_CloseStream(s);
}
