// The sample tree's sounds: every numbered effect, the spoken text and the CD tracks load from the data
// root as the game loads them.
#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/cdaudio/cdaudio.h"
#include "platform/dsound/recording_dsound.h"
#include "sound/services.h"
#include "system/services.h"

namespace {

// Runs the sound loader against a recording device with the data root as working folder, since the
// loader's file names are relative to it.
class SampleSounds : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
        ASSERT_EQ(chdir(CORVANE_DATA_ROOT), 0);
        base.description = &gSystemDescription;
        saved = gSystemBase;
        // The base lives in the fixture, so TearDown must put the old pointer back before the
        // fixture is destroyed.
        gSystemBase = &base;
        recording_sound_reset();
        ASSERT_NE(SFX_OpenAudioDevice(AUDF_EFFECTS | AUDF_3D), nullptr);
    }
    void TearDown() override
    {
        // Closed while this fixture's system base is still in place.
        SFX_CloseAudioDevice();
        gSound = &kNullSound;
        gSystemBase = saved;
        ASSERT_EQ(chdir(previous), 0);
    }
    char previous[4096] = {};
    SystemBase base {};
    SystemBase* saved = nullptr;
};

} // namespace

TEST_F(SampleSounds, EveryNumberedSoundLoads)
{
    for (int32_t id : {0, 1, 2, 3, 4, 5, 100, 908, 909, -1}) {
        SCOPED_TRACE(id);
        char name[32];
        SFX_SampleFileName(id, name, sizeof(name));
        // Only 100 is loaded with the loop and 3-D flags; the other numbers take the plain path.
        SFXSample* sample = SFX_LoadSampleFile(name, id == 100 ? LOADF_LOOP | LOADF_3D : 0);
        ASSERT_NE(sample, nullptr) << gSampleError;
        EXPECT_GT(sample->length, 0);
        EXPECT_NE(sample->data, nullptr);
        // Each record is released before the next number is loaded.
        SFX_FreeSampleRecord(sample);
    }
}

TEST_F(SampleSounds, TheVirtualCdHasItsTracks)
{
    const uint32_t device = kFfmpegCdAudio.open("cd");
    // Zero means that the device did not open.
    ASSERT_NE(device, 0u);
    int32_t count = 0;
    ASSERT_TRUE(kFfmpegCdAudio.trackCount(device, &count));
    EXPECT_EQ(count, 2);
    uint32_t msf = 0;
    ASSERT_TRUE(kFfmpegCdAudio.trackLength(device, 1, &msf));
    // The length comes packed as minutes, seconds and frames; two seconds give 2000 ms.
    EXPECT_EQ(PLAT_MsfToMilliseconds(msf), 2000u);
    ASSERT_TRUE(kFfmpegCdAudio.trackLength(device, 2, &msf));
    EXPECT_EQ(PLAT_MsfToMilliseconds(msf), 2000u);
    kFfmpegCdAudio.close(device);
}
