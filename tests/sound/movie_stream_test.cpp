// Movie streams: frames paced by the movie clock into 16-bit bitmaps, seeking, the end, audio rings
// on the recording sound device, the pixel formats of the converter and damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "tests/sound/movie_fixture.h"

namespace {

// Exercises movie streams directly, below the movie list and the scripts. A stream is opened,
// usually put in position by a seek, and then updated again and again; an update answers 1 while
// there is more to show or play and 2 at the end. Silent streams take their position from the
// movie clock that the tests set, streams with sound from the blocks the recording device has
// played. Sample movies draw the frame number as a colour, which frameAt() reads back from the
// bitmap to tell which frame was copied.
class MovieStreams : public MovieTest {
protected:
    // Runs the stream at clock ms into the bitmap; the update's answer.
    int32_t updateAt(MOVStream* s, RBM* target, int64_t ms)
    {
        setMs(ms);
        return MOV_UpdateStream(s, target);
    }
};

} // namespace

TEST_F(MovieStreams, ShowTheNewestFrameAtOrBeforeTheClock)
{
    writeMovie("mov/00005.dat", 25);
    MOVStream* s = MOV_OpenStream("mov/00005.dat", MOVF_NOAUDIO);
    ASSERT_NE(s, nullptr);
    // The file has no sound and the caller asked for none, so the no-audio flag stays; the
    // own-audio flag is added by the open.
    EXPECT_EQ(s->flags & (MOVF_NOAUDIO | MOVF_NOVIDEO | MOVF_OWNAUDIO), MOVF_NOAUDIO | MOVF_OWNAUDIO);
    Bitmap target = bitmap16();
    ASSERT_EQ(MOV_SeekStream(s, 0, 0, 0), 1);
    struct Case {
        int64_t ms;
        int32_t frame;
    };
    // Frames are 40 ms apart; each step moves the clock no more than the per-update budget.
    for (const Case c : {Case {0, 0}, {39, 0}, {40, 1}, {41, 1}, {159, 3}, {160, 4}, {161, 4}, {319, 7},
             {320, 8}, {480, 12}, {640, 16}, {800, 20}, {959, 23}, {960, 24}, {961, 24}}) {
        // The expected frame is the clock divided by 40, rounded down: 159 / 40 = 3 and 160 / 40 =
        // 4. The cases must stay in rising order, because the stream is not rewound between them.
        EXPECT_EQ(updateAt(s, target.get(), c.ms), 1) << c.ms;
        EXPECT_EQ(frameAt(target.get(), 0, 0), c.frame) << c.ms;
        // The opposite corner is read too, so a copy that stops short of the last row or column
        // fails.
        EXPECT_EQ(frameAt(target.get(), 63, 47), c.frame) << c.ms;
    }
    // The last frame is shown for its 40 ms; then the movie has ended.
    EXPECT_EQ(updateAt(s, target.get(), 999), 1);
    // 25 frames of 40 ms end at exactly 1000 ms. The answer changes to 2 there, and the target
    // keeps the last picture.
    EXPECT_EQ(updateAt(s, target.get(), 1000), 2);
    EXPECT_EQ(updateAt(s, target.get(), 1001), 2);
    EXPECT_EQ(frameAt(target.get(), 0, 0), 24);
    MOV_CloseStream(s);
}

TEST_F(MovieStreams, AMovieFarBehindItsClockCatchesUpOverSeveralUpdates)
{
    writeMovie("mov/00005.dat", 25);
    MOVStream* s = MOV_OpenStream("mov/00005.dat", MOVF_NOAUDIO);
    ASSERT_NE(s, nullptr);
    Bitmap target = bitmap16();
    ASSERT_EQ(MOV_SeekStream(s, 0, 0, 0), 1);
    // The first update after a seek starts the clock at 0; without it the jump to 519 would not
    // count as time passed.
    ASSERT_EQ(updateAt(s, target.get(), 0), 1);
    EXPECT_EQ(frameAt(target.get(), 0, 0), 0);
    // At 519 ms frame 12 is due. The clock stands still over the four updates, and each of the
    // first two moves on by the full limit; the third reaches frame 12 and the fourth has nothing
    // newer to show.
    for (int32_t expected : {kMaxFramesPerUpdate, 2 * kMaxFramesPerUpdate, 12, 12}) {
        EXPECT_EQ(updateAt(s, target.get(), 519), 1);
        EXPECT_EQ(frameAt(target.get(), 0, 0), expected);
    }
    MOV_CloseStream(s);
}

TEST_F(MovieStreams, ASeekShowsTheNewestFrameAtOrBeforeTheStartAndTheClockGoesOnFromThere)
{
    writeMovie("mov/00005.dat", 25);
    MOVStream* s = MOV_OpenStream("mov/00005.dat", MOVF_NOAUDIO);
    ASSERT_NE(s, nullptr);
    Bitmap target = bitmap16();
    struct Case {
        int32_t ms;
        int32_t frame;
    };
    for (const Case c : {Case {519, 12}, {520, 13}, {521, 13}, {0, 0}, {959, 23}, {960, 24}, {5000, 24}}) {
        ASSERT_EQ(MOV_SeekStream(s, 0, 0, c.ms), 1) << c.ms;
        // The position is right as soon as the seek returns, even past the end of the movie, as
        // with 5000 ms.
        EXPECT_EQ(MOV_StreamPosition(s), int64_t(c.ms) * 1000);
        // The clock is set to 10000 before the first update after each seek. That must not add to
        // the position, because the clock starts with that update.
        setMs(10000);
        // The answer can be 1 or 2 here, since 5000 ms lies past the end; the last frame, 24, is
        // shown all the same.
        EXPECT_NE(MOV_UpdateStream(s, target.get()), 0);
        EXPECT_EQ(frameAt(target.get(), 0, 0), c.frame) << c.ms;
    }
    // Minutes and seconds count as 60 000 and 1000 ms.
    ASSERT_EQ(MOV_SeekStream(s, 0, 0, 480), 1);
    EXPECT_EQ(MOV_StreamPosition(s), 480000);
    ASSERT_EQ(MOV_SeekStream(s, 1, 2, 3), 1);
    // 60000 + 2000 + 3 = 62003 ms, and positions are in microseconds.
    EXPECT_EQ(MOV_StreamPosition(s), 62003000);
    // After a stop the clock stands still; the next update runs it on.
    ASSERT_EQ(MOV_SeekStream(s, 0, 0, 200), 1);
    // This update ties position 200 ms to clock 100, so at clock 180 the position is 280 ms.
    updateAt(s, target.get(), 100);
    setMs(180);
    EXPECT_EQ(MOV_StreamPosition(s), 280000);
    EXPECT_EQ(MOV_StopStream(s), 1);
    setMs(5000);
    EXPECT_EQ(MOV_StreamPosition(s), 280000);
    // The first update after the stop ties the held 280 ms to clock 6000. The time spent stopped
    // is not added, and 40 ms later the position is 320 ms.
    updateAt(s, target.get(), 6000);
    EXPECT_EQ(MOV_StreamPosition(s), 280000);
    setMs(6040);
    EXPECT_EQ(MOV_StreamPosition(s), 320000);
    MOV_CloseStream(s);
}

TEST_F(MovieStreams, TheRateScalesTheClock)
{
    writeMovie("mov/00005.dat", 25);
    MOVStream* s = MOV_OpenStream("mov/00005.dat", MOVF_NOAUDIO);
    ASSERT_NE(s, nullptr);
    Bitmap target = bitmap16();
    ASSERT_EQ(MOV_SeekStream(s, 0, 0, 0), 1);
    updateAt(s, target.get(), 0);
    // The rate is changed at clock 0, so 80 ms of clock become 160 ms of movie, which is frame 4.
    EXPECT_EQ(MOV_SetStreamRate(s, 2.0), 1);
    setMs(80);
    EXPECT_EQ(MOV_StreamPosition(s), 160000);
    EXPECT_EQ(updateAt(s, target.get(), 80), 1);
    EXPECT_EQ(frameAt(target.get(), 0, 0), 4);
    // Zero and negative rates are refused and must leave both the rate and the position as they
    // were.
    EXPECT_EQ(MOV_SetStreamRate(s, 0.0), 0);
    EXPECT_EQ(MOV_SetStreamRate(s, -1.0), 0);
    EXPECT_EQ(MOV_StreamPosition(s), 160000);
    // With this flag set even a valid rate is refused.
    s->flags |= MOVF_TIMESEEK;
    EXPECT_EQ(MOV_SetStreamRate(s, 1.0), 0);
    MOV_CloseStream(s);
}

// The open compares the file with the flags: a kind of data the file lacks gets its "no" flag. If
// the caller's flags rule out the one kind the file has, there is no stream.
TEST_F(MovieStreams, AFileWithoutAudioSetsTheFlagAndAFileWithoutVideoTheOther)
{
    writeMovie("mov/00005.dat", 5);
    writeMovie("mov/00006.dat", 0, 44100, 2, 0, 0);
    MOVStream* silent = MOV_OpenStream("mov/00005.dat", MOVF_MUSIC);
    ASSERT_NE(silent, nullptr);
    EXPECT_EQ(silent->flags, MOVF_MUSIC | MOVF_NOAUDIO | MOVF_OWNAUDIO);
    // A volume has nothing to act on without an audio stream, so the call answers 0.
    EXPECT_EQ(MOV_SetStreamVolume(silent, -100), 0);
    EXPECT_EQ(gMovieChunkCounter, 0); // only streams with audio count
    MOV_CloseStream(silent);
    MOVStream* sound = MOV_OpenStream("mov/00006.dat", 0);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->flags, MOVF_NOVIDEO | MOVF_OWNAUDIO);
    MOV_CloseStream(sound);
    // Nothing left to play: no stream.
    EXPECT_EQ(MOV_OpenStream("mov/00005.dat", MOVF_NOVIDEO), nullptr);
    EXPECT_EQ(MOV_OpenStream("mov/00006.dat", MOVF_NOAUDIO), nullptr);
    EXPECT_EQ(MOV_OpenStream("mov/00099.dat", 0), nullptr);
}

TEST_F(MovieStreams, ChunksAreTheRateTimesSuccessiveLengthsRoundedToWholeFrames)
{
    writeMovie("mov/00006.dat", 0, 44100, 2, 0, 0);
    writeMovie("mov/00007.dat", 0, 22050, 2, 0, 0);
    writeMovie("mov/00008.dat", 0, 22050, 1, 0, 0);
    struct Case {
        const char* name;
        uint32_t bytes;
    };
    // 176 400 bytes a second at 160, 170, 180, 150, 160 ms; then 88 200 at 170, 180 and 150 ms
    // (14 994 and 13 230 round down to 14 992 and 13 228, whole 4-byte frames), and 44 100 at 160 ms.
    for (const Case c : {Case {"mov/00006.dat", 28224}, {"mov/00006.dat", 29988}, {"mov/00006.dat", 31752},
             {"mov/00006.dat", 26460}, {"mov/00006.dat", 28224}, {"mov/00007.dat", 14992},
             {"mov/00007.dat", 15876}, {"mov/00007.dat", 13228}, {"mov/00008.dat", 7056}}) {
        // Opening a stream with audio moves the shared chunk counter on to the next length, and
        // the fixture sets it to 0 before the test. The cases therefore depend on their order: one
        // added or moved changes the sizes after it.
        MOVStream* s = MOV_OpenStream(c.name, MOVF_NOVIDEO);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->chunkBytes, c.bytes) << c.name;
        // A frame is two bytes for each channel. A chunk that ended inside a frame would shift the
        // channels of the sound that follows.
        EXPECT_EQ(s->chunkBytes % (2u * s->info.audioChannels), 0u);
        MOV_CloseStream(s);
    }
}

TEST_F(MovieStreams, TheAudioRingTopsUpTwoBlocksAnUpdateAndEightAfterAnUnderrun)
{
    writeMovie("mov/00006.dat", 0, 44100, 2, 0, 0);
    MOVStream* s = MOV_OpenStream("mov/00006.dat", MOVF_NOVIDEO);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(MOV_SeekStream(s, 0, 0, 0), 1);
    ASSERT_EQ(MOV_SetStreamVolume(s, -1234), 1);
    RecordedStream* ring = recorded_stream(s->sound);
    // The volume goes to the sound device unchanged, without the 0 to 255 scale of the script
    // functions.
    EXPECT_EQ(ring->volume, -1234);
    // Streams without video take no target bitmap, so null is passed.
    EXPECT_EQ(MOV_UpdateStream(s, nullptr), 1);
    EXPECT_EQ(ring->queued.size(), 2u);
    // The recorded blocks hold 16-bit samples, so a chunk of 28224 bytes has 14112 of them.
    EXPECT_EQ(ring->queued[0].size(), 28224u / 2);
    EXPECT_TRUE(ring->playing);
    EXPECT_EQ(MOV_UpdateStream(s, nullptr), 1);
    EXPECT_EQ(ring->queued.size(), 4u);
    // The clock is the played audio: one block of 7056 frames is 160 ms.
    recording_sound_process_block(s->sound);
    EXPECT_EQ(MOV_StreamPosition(s), 160000);
    // Every block played: an underrun fills eight at once (1 s of sound holds seven chunks in all).
    while (ring->processed < ring->queued.size())
        recording_sound_process_block(s->sound);
    EXPECT_EQ(MOV_UpdateStream(s, nullptr), 1);
    // The first four blocks took 4 * 7056 = 28224 of the 44100 frames. The rest fits in three
    // blocks, so the refill stops short of eight. The count is 3 and not 7 because the queue
    // starts afresh after the underrun.
    EXPECT_EQ(ring->queued.size(), 3u);
    // This flag says that the file has no more sound to read. The stream itself ends later, when
    // the queued blocks have been played.
    EXPECT_NE(s->audioState & MOVA_ENDED, 0u);
    // The last block is short: it holds what the file has left, nothing stale behind it.
    size_t frames = 0;
    // Two samples make one stereo frame, so the sum counts frames.
    for (const auto& block : ring->queued)
        frames += block.size() / 2;
    EXPECT_LT(ring->queued.back().size(), 28224u / 2);
    // Together with the four blocks played before, the queue must cover the full second; nothing
    // may be lost at the underrun.
    EXPECT_GE(frames + 4 * 7056, 44100u);
    EXPECT_EQ(MOV_UpdateStream(s, nullptr), 1); // still playing what is queued
    while (ring->processed < ring->queued.size())
        recording_sound_process_block(s->sound);
    // With the last block played the update reports the end, and it also stops the ring.
    EXPECT_EQ(MOV_UpdateStream(s, nullptr), 2);
    EXPECT_FALSE(ring->playing);
    MOV_CloseStream(s);
}

TEST_F(MovieStreams, ARateChangeWhileTheSoundPlaysKeepsTheClock)
{
    writeMovie("mov/00006.dat", 0, 44100, 2, 0, 0);
    MOVStream* s = MOV_OpenStream("mov/00006.dat", MOVF_NOVIDEO);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(MOV_SeekStream(s, 0, 0, 0), 1);
    EXPECT_EQ(MOV_UpdateStream(s, nullptr), 1);
    recording_sound_process_block(s->sound);
    EXPECT_EQ(MOV_StreamPosition(s), 160000);
    EXPECT_EQ(MOV_SetStreamRate(s, 2.0), 1);
    EXPECT_FLOAT_EQ(recorded_stream(s->sound)->rateFactor, 2.0f);
    // The 160 ms already played must not be scaled again by the new rate.
    EXPECT_EQ(MOV_StreamPosition(s), 160000);
    recording_sound_process_block(s->sound);
    // The next block adds the same 160 ms of movie time. It only plays faster, as the position
    // counts the sound in the block and not the time it took.
    EXPECT_EQ(MOV_StreamPosition(s), 320000);
    MOV_CloseStream(s);
}

TEST_F(MovieStreams, TheRingNeverHoldsMoreThanSixteenBlocks)
{
    writeMovie("mov/00006.dat", 0, 44100, 2, 0, 0);
    // Writes over the one-second file with four seconds of sound, about 25 chunks of 160 ms, so
    // that the ring's limit is reached before the file ends.
    movies::Movie longer;
    longer.width = longer.height = 0;
    longer.audioRate = 44100;
    longer.audioSeconds = 4;
    std::string error;
    ASSERT_TRUE(movies::WriteMovie(longer, folder.file("mov/00006.dat"), &error)) << error;
    MOVStream* s = MOV_OpenStream("mov/00006.dat", MOVF_NOVIDEO);
    ASSERT_NE(s, nullptr);
    // Twelve updates of two blocks would queue 24. No block is played in between, so the count has
    // to stop at the limit.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(MOV_UpdateStream(s, nullptr), 1);
    EXPECT_EQ(recorded_stream(s->sound)->queued.size(), size_t(kMovieChunks));
    MOV_CloseStream(s);
}

TEST_F(MovieStreams, AnAudioStreamWithoutASoundDeviceLeavesASilentVideoOrNoStream)
{
    writeMovie("mov/00005.dat", 5, 44100);
    writeMovie("mov/00006.dat", 0, 44100, 2, 0, 0);
    // The files are written first and the null sound device is chosen before the open. The open
    // then turns the movie with video into a silent one, while the audio-only file has nothing
    // left to play.
    gSound = &kNullSound;
    MOVStream* s = MOV_OpenStream("mov/00005.dat", MOVF_MUSIC);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->flags, MOVF_MUSIC | MOVF_NOAUDIO | MOVF_OWNAUDIO);
    // The missing ring goes with the no-audio flag set above, so later updates treat the stream as
    // silent.
    EXPECT_EQ(s->sound, nullptr);
    MOV_CloseStream(s);
    EXPECT_EQ(MOV_OpenStream("mov/00006.dat", MOVF_MUSIC), nullptr);
}

TEST_F(MovieStreams, VideoWithAudioFollowsThePlayedAudio)
{
    writeMovie("mov/00005.dat", 25, 44100);
    MOVStream* s = MOV_OpenStream("mov/00005.dat", 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->flags & (MOVF_NOAUDIO | MOVF_NOVIDEO), 0u);
    Bitmap target = bitmap16();
    ASSERT_EQ(MOV_SeekStream(s, 0, 0, 0), 1);
    // The movie clock runs on, but the shown frame waits for the played audio.
    EXPECT_EQ(updateAt(s, target.get(), 500), 1);
    // The clock says 500 ms, but no block has been played, so the position is still 0 and so is
    // the frame.
    EXPECT_EQ(frameAt(target.get(), 0, 0), 0);
    recording_sound_process_block(s->sound); // 160 ms
    EXPECT_EQ(MOV_StreamPosition(s), 160000);
    EXPECT_EQ(updateAt(s, target.get(), 600), 1);
    // The newest frame at or before 160 ms (the muxer may start the video a few ms late, after the
    // audio encoder's priming samples).
    EXPECT_LE(s->frameTime, 160000);
    EXPECT_GT(s->frameTime, 120000);
    // The two bounds above allow frame 3 or 4: a frame time of 125000 gives 3 and 160000 gives 4.
    // The picture must match the time the stream reports, whichever it is.
    EXPECT_EQ(frameAt(target.get(), 0, 0), s->frameTime / 40000);
    MOV_CloseStream(s);
}

TEST_F(MovieStreams, TheTargetSizeClipsTheCopy)
{
    writeMovie("mov/00005.dat", 2);
    MOVStream* s = MOV_OpenStream("mov/00005.dat", MOVF_NOAUDIO);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(MOV_SeekStream(s, 0, 0, 0), 1);
    Bitmap small = bitmap16(16, 8);
    Bitmap large = bitmap16(80, 60);
    // White is written first, so a pixel that still reads 0xFFFF was not touched by the copy.
    std::memset(large->pixels, 0xFF, size_t(large->rowStep) * 60);
    ASSERT_EQ(updateAt(s, small.get(), 0), 1);
    EXPECT_EQ(frameAt(small.get(), 15, 7), 0);
    // The clock has not moved since the last update, yet the frame is copied again: a new target
    // gets the current picture without a new frame being due.
    ASSERT_EQ(updateAt(s, large.get(), 0), 1);
    EXPECT_EQ(frameAt(large.get(), 63, 47), 0);
    uint16_t outside = 0;
    // The first pixel to the right of the 64-wide picture, in its last row; the read below takes
    // the first pixel under it, in row 48.
    std::memcpy(&outside, large->pixels + 47 * large->rowStep + 64 * 2, 2);
    EXPECT_EQ(outside, 0xFFFF);
    std::memcpy(&outside, large->pixels + 48 * large->rowStep, 2);
    EXPECT_EQ(outside, 0xFFFF);
    MOV_CloseStream(s);
}

// Works on the media device itself, without a stream. Each format is given by its bit count and
// colour masks, and the same decoded frame is converted into one after the other.
TEST_F(MovieStreams, TheConverterWritesEachTargetFormatWithOpaqueAlpha)
{
    writeMovie("mov/00005.dat", 1);
    MediaFile* file = kFfmpegMedia.open("mov/00005.dat", true, false);
    ASSERT_NE(file, nullptr);
    int64_t time = -1;
    // A peek tells the time of the coming frame without making it the current one.
    ASSERT_EQ(kFfmpegMedia.peekVideo(file, &time), MEDIA_OK);
    EXPECT_EQ(time, 0);
    MediaPicture picture {};
    DDPixelFormat format {};
    // The format is a supported one, so this conversion fails only because no frame has been
    // advanced to yet.
    EXPECT_FALSE(kFfmpegMedia.convertVideo(file, &(format = {0, 16, 0xF800, 0x7E0, 0x1F, 0, 0}), &picture));
    ASSERT_TRUE(kFfmpegMedia.advanceVideo(file));
    const movies::Rgb c = movies::FrameColour(0);
    struct Case {
        DDPixelFormat format;
        int rBits, gBits, bBits;
        uint32_t alpha;
    };
    for (const Case k : {Case {{0, 16, 0xF800, 0x7E0, 0x1F, 0, 0}, 5, 6, 5, 0},
             Case {{0, 16, 0x7C00, 0x3E0, 0x1F, 0, 0}, 5, 5, 5, 0},
             Case {{0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000, 0}, 5, 5, 5, 0x8000},
             Case {{0, 16, 0xF00, 0xF0, 0xF, 0xF000, 0}, 4, 4, 4, 0xF000},
             Case {{0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0}, 8, 8, 8, 0xFF000000},
             Case {{0, 32, 0xFF0000, 0xFF00, 0xFF, 0, 0}, 8, 8, 8, 0},
             Case {{0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 0}, 8, 8, 8, 0xFF000000}}) {
        ASSERT_TRUE(kFfmpegMedia.convertVideo(file, &k.format, &picture)) << std::hex << k.format.redMask;
        ASSERT_EQ(picture.width, 64);
        ASSERT_EQ(picture.height, 48);
        // Cleared for each format, because a 16-bit pixel fills only two of the four bytes and the
        // masks are applied to the whole value.
        uint32_t p = 0;
        std::memcpy(
            &p, picture.pixels + 10 * picture.pitch + 10 * (k.format.bitCount / 8), k.format.bitCount / 8);
        // Moves a colour field down to bit 0 and stretches it to 0..255, so that depths can be
        // compared: 31 of 5 bits and 15 of 4 bits both give 255.
        auto channel = [&](uint32_t mask, int bits) {
            const int shift = __builtin_ctz(mask);
            return int((p & mask) >> shift) * 255 / ((1 << bits) - 1);
        };
        // The tolerance covers the narrow formats, where one step of 4 bits is already 17, and the
        // loss from encoding the movie.
        EXPECT_NEAR(channel(k.format.redMask, k.rBits), c.r, 24) << std::hex << k.format.redMask;
        EXPECT_NEAR(channel(k.format.greenMask, k.gBits), c.g, 24);
        EXPECT_NEAR(channel(k.format.blueMask, k.bBits), c.b, 24);
        // Alpha must have its bits all set, or be 0 where the format has no alpha mask.
        EXPECT_EQ(p & k.format.alphaMask, k.alpha);
    }
    // Formats the converter lacks.
    for (const DDPixelFormat f : {DDPixelFormat {0, 24, 0xFF0000, 0xFF00, 0xFF, 0, 0},
             DDPixelFormat {0, 16, 0x1F, 0x7E0, 0xF800, 0, 0}, DDPixelFormat {0, 8, 0, 0, 0, 0, 0}})
        EXPECT_FALSE(kFfmpegMedia.convertVideo(file, &f, &picture));
    kFfmpegMedia.close(file);
}

// The first two damaged files must not open. For the others either outcome is accepted, no stream
// or one that stops, so what is tested is that playing them comes to an end.
TEST_F(MovieStreams, DamagedFilesOpenAsMissingOrEndWithoutACrash)
{
    writeMovie("mov/00005.dat", 25, 44100);
    const std::string whole = folder.read("mov/00005.dat");
    folder.write("mov/00010.dat", "");
    folder.write("mov/00011.dat", "RIFF\x10\0\0\0AVI LIST");
    folder.write("mov/00012.dat", whole.substr(0, whole.size() / 2));
    std::string flipped = whole;
    // The first 600 bytes stay whole, so the start of the file can still be read; after that one
    // byte in 97 is changed.
    for (size_t i = 600; i < flipped.size(); i += 97)
        flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
    folder.write("mov/00013.dat", flipped);
    folder.write("mov/00014.dat", whole.substr(0, 300));
    EXPECT_EQ(MOV_OpenStream("mov/00010.dat", 0), nullptr);
    EXPECT_EQ(MOV_OpenStream("mov/00011.dat", 0), nullptr);
    Bitmap target = bitmap16();
    for (const char* name : {"mov/00012.dat", "mov/00013.dat", "mov/00014.dat"}) {
        MOVStream* s = MOV_OpenStream(name, 0);
        if (!s)
            continue;
        // A seek that fails skips the loop, and its answer then counts as the stream having
        // failed.
        int32_t r = MOV_SeekStream(s, 0, 0, 0);
        // 400 steps of 40 ms are 16 s for a movie of one second, so an answer still at 1
        // afterwards means a stream that does not end.
        for (int step = 0; r == 1 && step < 400; ++step) {
            // The queued sound is played out before each update. The position of a stream with
            // sound moves only with played blocks, so it would otherwise stand still until the
            // steps ran out.
            if (s->sound)
                while (recorded_stream(s->sound)->processed < recorded_stream(s->sound)->queued.size())
                    recording_sound_process_block(s->sound);
            r = updateAt(s, target.get(), step * 40);
        }
        EXPECT_NE(r, 1) << name; // it ended or failed within the steps
        MOV_CloseStream(s);
    }
}
