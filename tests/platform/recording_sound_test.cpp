// The recording sound and CD-audio devices the sound tests run on, and the shared conversions.
#include <gtest/gtest.h>

#include "platform/cdaudio/recording_cdaudio.h"
#include "platform/dsound/recording_dsound.h"
#include "platform/os/scripted_os.h"

// A duplicate carries the same data as its source but has a play state of its own: with d looping,
// b still reports status 0.
TEST(RecordingSound, KeepsTheStateOfBuffersAndTheirDuplicates)
{
    recording_sound_reset();
    ASSERT_TRUE(gSound->open(nullptr, 22050));
    const uint8_t data[4] = {1, 2, 3, 4};
    const SoundBufferDesc desc = {DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN, 4, 11025, 8};
    SoundBuffer* b = gSound->createBuffer(&desc, data);
    ASSERT_NE(b, nullptr);
    SoundBuffer* d = gSound->duplicateBuffer(b);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(recorded_buffer(d)->data, recorded_buffer(b)->data);
    EXPECT_TRUE(gSound->play(d, true));
    EXPECT_EQ(gSound->getStatus(d), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    EXPECT_EQ(gSound->getStatus(b), 0u);
    EXPECT_TRUE(gSound->setVolume(b, -20000)); // kept inside the device's range
    EXPECT_EQ(recorded_buffer(b)->volume, DSBVOLUME_MIN);
    // The description asks for volume and pan control but not for 3D, and placing the buffer in 3D
    // is refused.
    EXPECT_FALSE(gSound->set3DPosition(b, recorded_buffer(b)->params.position, false));
    recording_sound_finish(d);
    EXPECT_EQ(gSound->getStatus(d), 0u);
    // Fails one create: the next call answers null and the one after it succeeds.
    recording_sound().failCreates = 1;
    EXPECT_EQ(gSound->createBuffer(&desc, data), nullptr);
    EXPECT_NE(gSound->createBuffer(&desc, data), nullptr);
    // The refused create is recorded too, which gives three calls; the duplicate is not counted
    // among them.
    EXPECT_EQ(recording_sound_calls(SoundCall::CreateBuffer).size(), 3u);
    // gSound is shared by the whole program, so the null device goes back in place for whatever
    // runs next.
    gSound = &kNullSound;
}

TEST(RecordingCdAudio, PostsTheEndOfATrackThatPlaysToItsEnd)
{
    scripted_os_reset();
    recording_cd_reset();
    recording_cd().trackMs = {1000, 2000};
    const uint32_t device = gCdAudio->open("cd");
    ASSERT_NE(device, 0u);
    int32_t count = 0;
    ASSERT_TRUE(gCdAudio->trackCount(device, &count));
    EXPECT_EQ(count, 2);
    // Track numbers start at 1, so with two tracks 3 is refused and 2 plays.
    EXPECT_FALSE(gCdAudio->play(device, 3, 7));
    ASSERT_TRUE(gCdAudio->play(device, 2, 7));
    recording_cd_finish();
    ASSERT_EQ(scripted_os().queue.size(), 1u);
    EXPECT_EQ(scripted_os().queue[0].message, MM_MCINOTIFY);
    EXPECT_EQ(scripted_os().queue[0].wParam, MCI_NOTIFY_SUCCESSFUL);
    EXPECT_EQ(scripted_os().queue[0].lParam, static_cast<intptr_t>(device));
    ASSERT_TRUE(gCdAudio->play(device, 1, 7));
    ASSERT_TRUE(gCdAudio->stop(device));
    recording_cd_finish(); // stopped: nothing more is posted
    EXPECT_EQ(scripted_os().queue.size(), 1u);
    gCdAudio = &kNullCdAudio;
}

// The packed time holds minutes in the low byte, then seconds, then frames of 1/75 s, rounded
// down: 13 ms is 0.975 of a frame and gives 0, 14 ms is 1.05 and gives 1.
TEST(SoundConversions, MillisecondsAndMinutesSecondsFrames)
{
    struct Case {
        uint64_t ms;
        uint32_t msf;
    } cases[] = {{0, 0}, {13, 0}, {14, 0x010000}, {999, 0x4a0000}, {1000, 0x100}, {59999, 0x4a3b00},
        {60000, 1}, {61000, 0x101}, {3 * 60000 + 25 * 1000 + 500, 0x251903}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(PLAT_MillisecondsToMsf(c.ms), c.msf);
    }
    EXPECT_EQ(PLAT_MsfToMilliseconds(0x251903), 3u * 60000 + 25 * 1000 + 493); // 37 frames of 1/75 s
    EXPECT_FLOAT_EQ(PLAT_MillibelsToGain(0), 1.0f);
    EXPECT_NEAR(PLAT_MillibelsToGain(-2000), 0.1f, 1e-6);
    // The gain is 10^(mB/2000), so -2000 gives 0.1, but -10000 is cut to exact silence while -9999
    // stays just above it.
    EXPECT_EQ(PLAT_MillibelsToGain(-10000), 0.0f);
    EXPECT_GT(PLAT_MillibelsToGain(-9999), 0.0f);
}
