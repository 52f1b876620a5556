// The movie list and the MOV_ library: loading, playing to the end or to an end position, waiting
// scripts, stops, frees, texture connections, rate and volume.
#include <gtest/gtest.h>

#include "engine3d/services.h"
#include "tests/sound/movie_fixture.h"

namespace {

// Plays movies through the numbered MOV_ functions and checks when the waiting scripts get their
// answers. A play without an open movie first opens it into the shared movie list; its script then
// waits until a movie step finds the end, or until a stop, free or replay answers it. The tests
// set the movie clock and call the step themselves through stepAt(). Answers pile up over a test,
// so the calls use different handles and answerOf() looks them up by handle.
class MovieLibrary : public MovieTest {
protected:
    void SetUp() override
    {
        MovieTest::SetUp();
        ASSERT_NE(MOV_OpenLibrary(0), nullptr);
    }
    void TearDown() override
    {
        // The library is closed first, while the media device that its open movies came from is
        // still selected; the base class then switches to the null device.
        MOV_CloseLibrary();
        MovieTest::TearDown();
    }
    // Calls function `index` for the requester's handle with the arguments.
    void call(int32_t index, int32_t handle, std::initializer_list<int32_t> values)
    {
        // Arguments that are not passed stay 0, which several functions read as a choice of their
        // own, such as flags 0 or an end position of 0:0:0.
        int32_t args[kMOVArguments] = {};
        int k = 0;
        for (int32_t v : values)
            args[k++] = v;
        // The 1 says that the call was handled; the script's own result is in the answer list.
        EXPECT_EQ(MOV_CallFunction(kRequesterSlot, handle, index, args), 1);
    }
    int32_t answerOf(int32_t handle)
    {
        for (const auto& [h, v] : answers())
            if (h == handle)
                return v;
        // -99 means that no answer has been given yet, so the script is still waiting.
        return -99;
    }
    int32_t movies()
    {
        int32_t n = 0;
        for (ListNode* node = SYS_FirstNode(gMovieList); node; node = SYS_NextNode(node))
            ++n;
        return n;
    }
    // Runs the movie step at clock ms.
    void stepAt(int64_t ms)
    {
        setMs(ms);
        MOV_UpdateMovies();
    }
};

} // namespace

// Numbers from 0 up name a movie with five digits, negative ones a wave file with six digits of
// the magnitude. INT32_MIN has no positive int32_t, so its magnitude 2147483648 needs a wider or
// unsigned type.
TEST_F(MovieLibrary, FileNamesByNumber)
{
    char name[32];
    struct Case {
        int32_t number;
        const char* name;
    };
    for (const Case c : {Case {0, "mov/00000.dat"}, {1, "mov/00001.dat"}, {-1, "T/000001.wav"},
             {-144, "T/000144.wav"}, {99999, "mov/99999.dat"}, {INT32_MIN, "T/2147483648.wav"}}) {
        MOV_MovieFileName(c.number, name, sizeof name);
        EXPECT_STREQ(name, c.name);
    }
}

TEST_F(MovieLibrary, LoadOpensOnceAndAnswersWhetherTheMovieIsInTheList)
{
    writeMovie("mov/00005.dat", 5);
    call(0, 1, {5, MOVF_NOAUDIO});
    EXPECT_EQ(answerOf(1), 1);
    // The second load finds the movie already listed: it answers 1 and the list still holds one
    // entry.
    call(0, 2, {5, MOVF_NOAUDIO});
    EXPECT_EQ(answerOf(2), 1);
    EXPECT_EQ(movies(), 1);
    MOVMovie* movie = MOV_FindMovie(5);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->flags, MOVF_NOAUDIO | MOVF_OWNAUDIO);
    call(0, 3, {6, 0});
    // A failed open answers 0 and leaves no entry behind.
    EXPECT_EQ(answerOf(3), 0);
    EXPECT_EQ(movies(), 1);
}

// With flags 0 the number decides: 2 and 3 become silent texture movies on slots 61 and 66, 144 is
// a voice, and 7 and -1 are music. The sound files are written with size 0 by 0, so they have no
// video.
TEST_F(MovieLibrary, FlagsZeroChooseByNumber)
{
    writeMovie("mov/00002.dat", 5);
    writeMovie("mov/00003.dat", 5);
    writeMovie("mov/00007.dat", 0, 44100, 2, 0, 0);
    writeMovie("mov/00144.dat", 0, 22050, 1, 0, 0);
    writeMovie("T/000001.wav", 0, 22050, 1, 0, 0);
    struct Case {
        int32_t number;
        uint32_t flags;
        int32_t slot;
    };
    for (const Case c : {Case {2, MOVF_TEXTURE | MOVF_NOAUDIO | MOVF_OWNAUDIO, 61},
             {3, MOVF_TEXTURE | MOVF_NOAUDIO | MOVF_OWNAUDIO, 66},
             {7, MOVF_MUSIC | MOVF_NOVIDEO | MOVF_OWNAUDIO, 0},
             {144, MOVF_VOICE | MOVF_NOVIDEO | MOVF_OWNAUDIO, 0},
             {-1, MOVF_MUSIC | MOVF_NOVIDEO | MOVF_OWNAUDIO, 0}}) {
        call(0, 10 + c.number, {c.number, 0});
        MOVMovie* movie = MOV_FindMovie(c.number);
        ASSERT_NE(movie, nullptr) << c.number;
        EXPECT_EQ(movie->flags, c.flags) << c.number;
        EXPECT_EQ(movie->textureSlot, c.slot) << c.number;
    }
    // The settings' volumes: voice 235 and music 245.
    EXPECT_EQ(recorded_stream(MOV_FindMovie(144)->stream->sound)->volume, SFX_StreamVolume(235));
    EXPECT_EQ(recorded_stream(MOV_FindMovie(7)->stream->sound)->volume, SFX_StreamVolume(245));
}

TEST_F(MovieLibrary, PlayWaitsForTheEndAndAReplayAnswersTheOldWaiter)
{
    // 25 frames of 40 ms make a movie of exactly one second.
    writeMovie("mov/00005.dat", 25);
    call(0, 1, {5, MOVF_NOAUDIO});
    call(1, 2, {5});
    EXPECT_EQ(answerOf(2), -99);
    MOVMovie* movie = MOV_FindMovie(5);
    ASSERT_NE(movie, nullptr);
    EXPECT_NE(movie->flags & MOVF_PLAYING, 0u);
    // The first step after a play starts the movie's clock, so this one at 0 is needed before the
    // step at 400 counts as 400 ms.
    stepAt(0);
    stepAt(400);
    // A second play: the first caller gets 1, the movie starts again, the new caller waits.
    call(1, 3, {5});
    EXPECT_EQ(answerOf(2), 1);
    EXPECT_EQ(answerOf(3), -99);
    // The replay rewinds at once, before the next step runs.
    EXPECT_EQ(MOV_StreamPosition(movie->stream), 0);
    // The restarted clock begins at 1000, so the last frame starts at 1960 and the movie ends at
    // 2000. Steps of 40 ms bring one new frame at a time and stay within the limit of an update.
    for (int64_t ms = 1000; ms <= 1960; ms += 40)
        stepAt(ms);
    EXPECT_EQ(answerOf(3), -99);
    stepAt(2000);
    EXPECT_EQ(answerOf(3), 1);
    EXPECT_EQ(movie->flags & MOVF_PLAYING, 0u);
    EXPECT_EQ(MOV_FindMovie(5), movie); // it stays in the list
}

TEST_F(MovieLibrary, PlayFromStopsAtTheEndPositionAndZeroPlaysToTheEnd)
{
    writeMovie("mov/00005.dat", 270, 0, 2, 16, 16); // 10.8 s
    call(0, 1, {5, MOVF_NOAUDIO});
    // After the movie number come the start and the end, both as minutes, seconds and
    // milliseconds: from 0:10:000 to 0:10:500.
    call(5, 2, {5, 0, 10, 0, 0, 10, 500});
    stepAt(0); // the clock starts at 0:10:0
    for (int64_t ms = 40; ms <= 480; ms += 40)
        stepAt(ms);
    struct Case {
        int64_t ms;
        int32_t answer;
    };
    for (const Case c : {Case {498, -99}, {499, -99}, {500, 1}}) {
        // Stepping three times at the same clock lets a movie that is behind catch up, and shows
        // that repeated steps do not bring the end closer.
        for (int i = 0; i < 3; ++i)
            stepAt(c.ms);
        EXPECT_EQ(answerOf(2), c.answer) << c.ms;
    }
    // 0:0:0 as the end: to the end of the stream.
    call(5, 3, {5, 0, 10, 0, 0, 0, 0});
    // The clock starts again here at position 10.0 s. The stream is 10.8 s long, so its end falls
    // at 20800.
    stepAt(20000);
    for (int64_t ms = 20000; ms <= 20760; ms += 40)
        stepAt(ms);
    EXPECT_EQ(answerOf(3), -99);
    for (int i = 0; i < 3; ++i)
        stepAt(20800);
    EXPECT_EQ(answerOf(3), 1);
}

TEST_F(MovieLibrary, PlayAnswersZeroAtOnceWhenTheMovieCannotOpen)
{
    call(1, 1, {8});
    EXPECT_EQ(answerOf(1), 0);
    EXPECT_EQ(movies(), 0);
}

TEST_F(MovieLibrary, StopAndFreeAnswerTheWaiterAndMissingNumbersAnswerZero)
{
    writeMovie("mov/00005.dat", 0, 44100, 2, 0, 0); // flags 0: music, audio only
    // No load came before: the play opens the movie itself, and its script waits.
    call(1, 1, {5});
    stepAt(0);
    call(3, 2, {5});
    EXPECT_EQ(answerOf(1), 1);
    EXPECT_EQ(answerOf(2), 1);
    EXPECT_EQ(MOV_FindMovie(5)->flags & MOVF_PLAYING, 0u);
    call(3, 3, {6});
    EXPECT_EQ(answerOf(3), 0);
    // The stopped movie is still listed, so it can be played again; that gives the free below a
    // waiting script to answer.
    call(1, 4, {5});
    call(2, 5, {5});
    EXPECT_EQ(answerOf(4), 1);
    EXPECT_EQ(answerOf(5), 1);
    EXPECT_EQ(movies(), 0);
    // The free removed the movie from the list, so a second one finds nothing and answers 0.
    call(2, 6, {5});
    EXPECT_EQ(answerOf(6), 0);
}

TEST_F(MovieLibrary, StopAllStopsAndAnswersButKeepsTheMovies)
{
    writeMovie("mov/00005.dat", 0, 44100, 2, 0, 0);
    writeMovie("mov/00006.dat", 25);
    // Movie 6 is loaded but not played, so the interruption meets both an idle and a playing movie
    // and must keep both.
    call(0, 1, {6, MOVF_NOAUDIO});
    call(1, 2, {5});
    stepAt(0);
    P_PrepareInterruption();
    EXPECT_EQ(answerOf(2), 1);
    EXPECT_EQ(movies(), 2);
    EXPECT_EQ(MOV_FindMovie(5)->flags & MOVF_PLAYING, 0u);
}

TEST_F(MovieLibrary, ATextureMovieWithoutItsSlotBitmapSkipsTheFrame)
{
    writeMovie("mov/00002.dat", 25);
    // Movie 2 draws into texture slot 61, which has no bitmap in this test. The movie goes on
    // playing without a target and its script keeps waiting.
    call(1, 1, {2});
    MOVMovie* movie = MOV_FindMovie(2);
    ASSERT_NE(movie, nullptr);
    stepAt(0);
    stepAt(400);
    EXPECT_EQ(movie->target, nullptr);
    EXPECT_NE(movie->flags & MOVF_PLAYING, 0u);
    EXPECT_EQ(answerOf(1), -99);
}

TEST_F(MovieLibrary, ConnectRateAndVolume)
{
    writeMovie("mov/00005.dat", 25);
    writeMovie("mov/00007.dat", 0, 44100, 2, 0, 0);
    call(0, 1, {5, MOVF_NOAUDIO});
    call(4, 2, {5, 70});
    EXPECT_EQ(answerOf(2), 1);
    EXPECT_EQ(MOV_FindMovie(5)->textureSlot, 70);
    EXPECT_NE(MOV_FindMovie(5)->flags & MOVF_TEXTURE, 0u);
    struct Case {
        int32_t slot;
        int32_t answer;
    };
    // The first and last valid slots and their outside neighbours; 100 + slot gives each case a
    // handle of its own.
    for (const Case c : {Case {-1, 0}, {0, 1}, {kTextureSlots - 1, 1}, {kTextureSlots, 0}}) {
        call(4, 100 + c.slot, {5, c.slot});
        EXPECT_EQ(answerOf(100 + c.slot), c.answer) << c.slot;
    }
    call(4, 3, {9, 70});
    EXPECT_EQ(answerOf(3), 0);
    // The rate is given in units of 1/100000, so 200000 is double speed and 50000 below is half
    // speed.
    call(6, 4, {5, 200000});
    EXPECT_EQ(answerOf(4), 1);
    EXPECT_FLOAT_EQ(MOV_FindMovie(5)->stream->rate, 2.0f);
    call(6, 5, {5, 0});
    EXPECT_EQ(answerOf(5), 0);
    call(7, 6, {5, 128});
    EXPECT_EQ(answerOf(6), 0); // no audio
    call(0, 7, {7, 0});
    call(7, 8, {7, 128});
    EXPECT_EQ(answerOf(8), 1);
    // 128 * 5000 / 256 - 5000 = -2500, the same scale as SFX_StreamVolume.
    EXPECT_EQ(recorded_stream(MOV_FindMovie(7)->stream->sound)->volume, 128 * 5000 / 256 - 5000);
    call(6, 9, {7, 50000});
    EXPECT_FLOAT_EQ(recorded_stream(MOV_FindMovie(7)->stream->sound)->rateFactor, 0.5f);
}

TEST_F(MovieLibrary, AnIndexPastTheTableIsAScriptError)
{
    // The table ends at index 7. An index past it still answers the script, with 0, besides
    // raising the error.
    call(8, 1, {5});
    EXPECT_EQ(answerOf(1), 0);
    EXPECT_NE(gScriptError, 0);
}

TEST_F(MovieLibrary, ALoopingMovieStartsAgainAtItsEnd)
{
    writeMovie("mov/00005.dat", 5);
    call(0, 9, {5, MOVF_NOAUDIO});
    call(1, 1, {5});
    MOVMovie* movie = MOV_FindMovie(5);
    ASSERT_NE(movie, nullptr);
    // The flag is set on the movie after the play has started, so it has to be read when the end
    // is reached.
    movie->flags |= MOVF_LOOP;
    stepAt(0);
    for (int64_t ms = 40; ms <= 200; ms += 40)
        stepAt(ms);
    stepAt(200);
    // Five frames end at 200 ms. The loop rewinds to 0 and the script is not answered, since a
    // looping movie has not finished.
    EXPECT_EQ(answerOf(1), -99);
    EXPECT_NE(movie->flags & MOVF_PLAYING, 0u);
    EXPECT_EQ(MOV_StreamPosition(movie->stream), 0);
}

TEST_F(MovieLibrary, ASpokenTextPlaysFromItsWaveFile)
{
    writeWav("T/000002.wav", 22050, 16, 22050); // one second
    call(1, 1, {-2});
    MOVMovie* movie = MOV_FindMovie(-2);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->flags, MOVF_PLAYING | MOVF_MUSIC | MOVF_NOVIDEO | MOVF_OWNAUDIO);
    EXPECT_EQ(movie->stream->info.audioRate, 22050u);
    // One channel of 16 bits at 22050 Hz is 44100 bytes a second, so 160 ms are 7056 bytes.
    EXPECT_EQ(movie->stream->chunkBytes, 44100u * 160 / 1000);
    // The position of a movie with sound follows the played blocks, not the clock, so each round
    // plays out what the step queued. The limit of 40 rounds keeps a movie that does not end from
    // hanging the test.
    for (int i = 0; i < 40 && answerOf(1) == -99; ++i) {
        stepAt(i * 20);
        RecordedStream* ring = recorded_stream(movie->stream->sound);
        while (ring->processed < ring->queued.size())
            recording_sound_process_block(movie->stream->sound);
    }
    EXPECT_EQ(answerOf(1), 1);
    EXPECT_EQ(MOV_StreamPosition(movie->stream) / 1000, 1000);
}
