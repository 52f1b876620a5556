// The sound layer on OpenAL Soft's loopback device: channels, pans and positional sounds as they sound.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine3d/services.h"
#include "platform/dsound/al_dsound.h"
#include "platform/dsound/dsound.h"
#include "script/services.h"
#include "sound/services.h"
#include "system/services.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_system_base.h"
#include "tools/samples/sample_writer.h"

namespace {

// Plays generated tones through the sound layer on the OpenAL back end, renders the loopback mix
// into memory and compares how loud the two sides are. The fixture writes its own sample files,
// switches the loopback on, then opens the audio device and after it the sound effect base; it
// closes them in reverse order. The tests start sounds by channel or through an instance update,
// and listen() turns the rendered mix into one level a side.
struct Levels {
    double left = 0, right = 0;
};

class SoundLayerLoopback : public ::testing::Test {
protected:
    void SetUp() override
    {
        SystemBase& b = system.base();
        b.description = &gSystemDescription;
        b.effectsVolume = b.masterVolume = 255;
        b.num3DSounds = 6;
        b.detailLevel = 100;
        b.frameDelay = 20;
        b.clockSeconds = 100;
        samples::Sound sound;
        std::string error;
        ASSERT_TRUE(samples::ParseSound("tone 441 1000 0.5\n", &sound, &error));
        const std::string wav = samples::WriteWav(samples::Signed16(sound), 22050, 16);
        // Eight equal tones, S/010.wav to S/017.wav, for the channel tests; number 100 below is
        // the positional sound's.
        for (int id = 10; id < 18; ++id)
            folder.write("S/0" + std::to_string(id) + ".wav", wav);
        folder.write("S/100.wav", wav);
        gSound = &kOpenAlSound;
        PLAT_UseOpenAlLoopback(true);
        ASSERT_NE(SFX_OpenAudioDevice(AUDF_EFFECTS | AUDF_3D), nullptr);
        ASSERT_NE(gAudioDevice->flags & AUDF_DIRECTSOUND, 0u);
        ASSERT_NE(SFX_OpenSoundEffectBase(), nullptr);
    }
    void TearDown() override
    {
        SFX_CloseSoundEffectBase();
        SFX_CloseAudioDevice();
        // The loopback switch and gSound outlive the fixture, so both are put back for the tests
        // that follow.
        PLAT_UseOpenAlLoopback(false);
        gSound = &kNullSound;
    }
    // Renders two blocks of 4410 stereo frames into the same buffer, so the second overwrites the
    // first and only it is measured. Each call therefore also moves the playing sounds on by 8820
    // frames.
    Levels listen()
    {
        std::vector<int16_t> out(2 * 4410);
        PLAT_RenderOpenAlLoopback(out.data(), 4410); // the change settles
        EXPECT_TRUE(PLAT_RenderOpenAlLoopback(out.data(), 4410));
        Levels l;
        for (size_t i = 0; i < out.size(); i += 2) {
            l.left += double(out[i]) * out[i];
            l.right += double(out[i + 1]) * out[i + 1];
        }
        // Root mean square over frames, not over out.size(): each side has one value a frame. A
        // steady 1000 gives 1000.
        l.left = std::sqrt(l.left / 4410);
        l.right = std::sqrt(l.right / 4410);
        return l;
    }
    TempFolder folder {true};
    TestSystemBase system;
};

} // namespace

TEST_F(SoundLayerLoopback, PanAndVolumeOfAChannelAsTheyAreHeard)
{
    ASSERT_EQ(SFX_PlaySample(0, 0, 10, -1, 0, 255, 10, 128), 0);
    Levels l = listen();
    EXPECT_GT(l.right, 5 * l.left);
    const double full = l.right;
    SFX_StopAllSamples();
    EXPECT_LT(listen().right, 1.0);
    ASSERT_EQ(SFX_PlaySample(0, 0, 10, -1, 0, 255, 10, 1), 0);
    l = listen();
    EXPECT_GT(l.left, 5 * l.right);
    SFX_StopAllSamples();
    // Volume 128 of 255: about 20 dB less on the effect scale of the channels.
    ASSERT_EQ(SFX_PlaySample(0, 0, 10, -1, 0, 128, 10, 128), 0);
    // Effect volumes are in hundredths of a decibel, hence 2000 for an amplitude ratio: a
    // difference of -2000 gives 0.1.
    EXPECT_NEAR(listen().right / full,
        std::pow(10.0, (SFX_EffectVolume(128) - SFX_EffectVolume(255)) / 2000.0), 0.02);
    SFX_StopAllSamples();
}

TEST_F(SoundLayerLoopback, ThirtyTwoChannelsAndNoMore)
{
    // The sample numbers cycle through 10 to 17, so channel 8 plays number 10 again.
    for (int n = 0; n < kSoundChannels; ++n)
        ASSERT_EQ(SFX_PlaySample(0, 0, 10 + n % 8, -1, 0, 255, 100, 64), n);
    const Levels all = listen();
    EXPECT_GT(all.left, 1000);
    EXPECT_EQ(SFX_PlaySample(0, 0, 10, -1, 0, 255, 99, 64), -1); // refused: every channel matters more
    // The refused request must not have cost a running channel its buffer.
    for (int n = 0; n < kSoundChannels; ++n) {
        const SFXHardwareSlot& slot = gHardwareSlots[n];
        ASSERT_NE(slot.set, nullptr) << n;
        EXPECT_EQ(gSound->getStatus(slot.set->buffers[slot.index]) & DSBSTATUS_PLAYING, DSBSTATUS_PLAYING)
            << n;
    }
    SFX_StopAllSamples();
}

TEST_F(SoundLayerLoopback, APositionalSoundAtPlusXIsOnTheRight)
{
    B3DInstance instance {}, camera {};
    SYS_InitList(&instance.children);
    instance.bodyNumber = kNoBody;
    instance.soundNumber = 100;
    instance.soundChannel = -1;
    instance.size = 1000;
    instance.soundVolume = 255;
    // Without a body the sound's minimum distance is 1 mm and it fades fast (rolloff 4.5): 2 mm away.
    instance.worldPosition[0] = 2;
    instance.viewPosition[0] = 2; // camera space: to the right
    const int32_t front[3] = {0, 0, 65536}, top[3] = {0, 65536, 0};
    // The counter restarts at zero each pass and must end at 1, for the one instance updated.
    for (int frame = 0; frame < 4; ++frame) { // the start, then three passes to the first sound
        int16_t counter = 0;
        ASSERT_EQ(SFX_SetListenerOrientation(front, top, 1), 1);
        ASSERT_EQ(SFX_SetListenerPosition(0, 0, 0, 1), 1);
        SFX_UpdateInstanceSound(&instance, &camera, &counter);
        ASSERT_EQ(SFX_CommitListener(), 1);
        ASSERT_EQ(counter, 1);
    }
    Levels l = listen();
    EXPECT_GT(l.right, 2 * l.left);
    // Only the camera-space position changes sides; worldPosition stays at 2, so the pan must
    // follow viewPosition.
    instance.viewPosition[0] = -2;
    int16_t counter = 0;
    SFX_UpdateInstanceSound(&instance, &camera, &counter);
    SFX_CommitListener();
    l = listen();
    EXPECT_GT(l.left, 2 * l.right);
    SFX_StopChannelSample(100, instance.soundChannel);
}
