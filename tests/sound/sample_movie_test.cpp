// The sample movie script of location 4 plays the sample movie (video and sound) into the back buffer
// and answers when it has ended.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/sound/movie_fixture.h"

namespace {

constexpr int32_t kSampleLocation = 4;
constexpr int32_t kSampleMovie = 10;
constexpr int32_t kHandle = 7;

class SampleMovie : public MovieTest {
protected:
    void SetUp() override
    {
        MovieTest::SetUp();
        previousFolder_ = std::filesystem::current_path();
        std::filesystem::current_path(CORVANE_DATA_ROOT);
        ASSERT_NE(MOV_OpenLibrary(0), nullptr);
        display.back = back.get();
        gDisplay = &display;
    }
    void TearDown() override
    {
        gDisplay = nullptr;
        SE_FreeProgram();
        MOV_CloseLibrary();
        std::filesystem::current_path(previousFolder_);
        MovieTest::TearDown();
    }
    int32_t answer()
    {
        for (const auto& [h, v] : answers())
            if (h == kHandle)
                return v;
        return -99;
    }
    // One frame at clock ms: the movies, the sound device playing what is queued, the scripts.
    void frame(int64_t ms)
    {
        setMs(ms);
        MOV_UpdateMovies();
        for (const auto& stream : recording_sound().streams)
            while (stream->processed < stream->queued.size())
                stream->framesPlayed += stream->queued[stream->processed++].size() / stream->channels;
        SE_RunReadyTasks();
    }

    Bitmap back = bitmap16(160, 120);
    DisplayRecord display {};

private:
    std::filesystem::path previousFolder_;
};

} // namespace

TEST_F(SampleMovie, TheScriptPlaysTheSampleMovieToItsEnd)
{
    ASSERT_EQ(SE_LoadProgram(kSampleLocation), 1);
    const int32_t value = kSampleMovie;
    SE_CallFunctionWithValues(kRequesterSlot, kHandle, 0, "PlayMovie", 1, 1, &value);
    EXPECT_EQ(answer(), -99) << "the script waits for the movie";
    MOVMovie* movie = MOV_FindMovie(kSampleMovie);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->flags & (MOVF_NOAUDIO | MOVF_NOVIDEO), 0u);
    int64_t ms = 0;
    for (; ms < 5000 && answer() == -99; ms += 20)
        frame(ms);
    EXPECT_EQ(answer(), 1);
    // Paced by the played sound: this test's device plays every queued block at once, two blocks of
    // 160 ms a frame, so the two seconds pass in well under two seconds of frames, but not at once.
    EXPECT_GT(ms, 100);
    EXPECT_LT(ms, 2000);
    EXPECT_EQ(frameAt(back.get(), 80, 60), 49);
    EXPECT_EQ(MOV_FindMovie(kSampleMovie), nullptr) << "the script freed it";
    EXPECT_EQ(gScriptError, 0);
}
