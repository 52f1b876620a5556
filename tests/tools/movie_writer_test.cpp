// The movie writer: its description text, the frame colours that a reader can tell apart, the files it
// refuses, and a written file read back by FFmpeg with the streams and length asked for.
#include "tools/movies/movie_writer.h"

#include <gtest/gtest.h>

#include "platform/media/media.h"
#include "tests/support/temp_folder.h"

TEST(MovieWriter, ReadsItsDescription)
{
    movies::Movie movie;
    std::string error;
    // Whole-line comments, a comment after a value and an empty line are all passed over without
    // disturbing the values.
    ASSERT_TRUE(movies::ParseMovie(
        "# a comment\nsize 32 16\nframes 7 # seven\naudio 22050 1\ntone 100\n\n", &movie, &error))
        << error;
    EXPECT_EQ(movie.width, 32);
    EXPECT_EQ(movie.height, 16);
    EXPECT_EQ(movie.frames, 7);
    EXPECT_EQ(movie.audioRate, 22050u);
    EXPECT_EQ(movie.audioChannels, 1);
    EXPECT_EQ(movie.tone, 100);
    for (const char* bad : {"size 32\n", "frames x\n", "colour 1\n", "audio 44100\n"}) {
        movies::Movie m;
        EXPECT_FALSE(movies::ParseMovie(bad, &m, &error)) << bad;
        EXPECT_NE(error.find("line 1"), std::string::npos);
    }
}

TEST(MovieWriter, EveryFrameOfTheCycleHasItsOwnColour)
{
    for (int32_t k : {0, 1, 3, 4, 15, 16, 63, 64, 65, -1}) {
        // The % operator keeps the sign of its left side, so -1 would stay -1. Adding the cycle
        // and reducing again gives kColourCycle - 1, the last frame of the cycle.
        const int32_t n = ((k % movies::kColourCycle) + movies::kColourCycle) % movies::kColourCycle;
        EXPECT_EQ(movies::FrameOfColour(movies::FrameColour(k)), n) << k;
        // A colour a little off still reads as its frame.
        movies::Rgb c = movies::FrameColour(k);
        // The sum is done in int and cut back to eight bits. Frame colours need 20 levels of room
        // above red and below blue, or the value would wrap to the far end of the range.
        c.r = static_cast<uint8_t>(c.r + 20);
        c.b = static_cast<uint8_t>(c.b - 20);
        EXPECT_EQ(movies::FrameOfColour(c), n) << k;
    }
}

TEST(MovieWriter, RefusesWhatItCannotWrite)
{
    TempFolder folder;
    std::string error;
    struct Case {
        int32_t width, height, frames;
        uint32_t rate;
        uint16_t channels;
    };
    // The first five rows vary the picture with the rate held at 0: odd width, odd height, no
    // frames, too wide, all zero. The last three keep a good 16 by 16 picture and vary the audio:
    // three channels, none, and a rate that is not accepted.
    for (const Case c : {Case {15, 16, 1, 0, 2}, {16, 15, 1, 0, 2}, {16, 16, 0, 0, 2}, {4096, 16, 1, 0, 2},
             {0, 0, 0, 0, 2}, {16, 16, 1, 44100, 3}, {16, 16, 1, 44100, 0}, {16, 16, 1, 11111, 1}}) {
        movies::Movie m;
        m.width = c.width;
        m.height = c.height;
        m.frames = c.frames;
        m.audioRate = c.rate;
        m.audioChannels = c.channels;
        EXPECT_FALSE(movies::WriteMovie(m, folder.file("m.dat"), &error)) << c.width << " " << c.rate;
        EXPECT_FALSE(error.empty());
    }
    movies::Movie edge;
    // 4094 is the largest even width below the refused 4096, so this pins the limit from the other
    // side.
    edge.width = 4094;
    edge.height = 2;
    edge.frames = 1;
    EXPECT_TRUE(movies::WriteMovie(edge, folder.file("m.dat"), &error)) << error;
}

TEST(MovieWriter, WritesTheStreamsAndTheLengthAskedFor)
{
    TempFolder folder {true};
    movies::Movie m;
    m.width = 32;
    m.height = 16;
    m.frames = 50;
    m.audioRate = 32000;
    m.audioChannels = 1;
    std::string error;
    ASSERT_TRUE(movies::WriteMovie(m, folder.file("m.dat"), &error)) << error;
    // The movie was written through the folder's path but is opened by its bare name, so that name
    // has to resolve inside the temporary folder.
    MediaFile* file = kFfmpegMedia.open("m.dat", true, true);
    ASSERT_NE(file, nullptr);
    MediaInfo info {};
    kFfmpegMedia.info(file, &info);
    EXPECT_TRUE(info.hasVideo);
    EXPECT_TRUE(info.hasAudio);
    EXPECT_EQ(info.width, 32);
    EXPECT_EQ(info.height, 16);
    EXPECT_EQ(info.audioRate, 32000u);
    EXPECT_EQ(info.audioChannels, 1);
    // Times are in microseconds: 40000 is 25 frames a second, and 50 such frames last 2,000,000.
    // The duration may be off by 100,000, which is two and a half frames.
    EXPECT_EQ(info.frameTime, 40000);
    EXPECT_NEAR(double(info.duration), 2e6, 1e5);
    int frames = 0;
    int64_t time = 0;
    // Peeking does not move on; the advance does. The loop ends when either call has no further
    // frame to give.
    while (kFfmpegMedia.peekVideo(file, &time) == MEDIA_OK && kFfmpegMedia.advanceVideo(file))
        ++frames;
    EXPECT_EQ(frames, 50);
    int16_t samples[4096];
    int64_t total = 0;
    for (int32_t n; (n = kFfmpegMedia.readAudio(file, samples, 4096)) > 0;)
        total += n;
    // Two seconds at 32000 samples a second on one channel make 64000. The margin of 2000 is a
    // sixteenth of a second.
    EXPECT_NEAR(double(total), 64000, 2000);
    kFfmpegMedia.close(file);
}
