// A CD track played for a script on the track files: FFmpeg decodes it, its natural end arrives as a
// window message, the window procedure hands it to the sound base, and the waiting script is answered.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "game/window_proc.h"
#include "graphics2d/services.h"
#include "platform/cdaudio/cdaudio.h"
#include "platform/os/sdl_window.h"
#include "script/services.h"
#include "sound/services.h"
#include "system/services.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_system_base.h"
#include "tools/samples/track_writer.h"

namespace {

// Must not be 0, because a cdRequest.slot of 0 is how the test recognises that no request is
// pending any more.
constexpr int32_t kRequesterSlot = 19;
// Global because the completion lambda captures nothing and so cannot reach the fixture. Each
// entry is a handle and a value.
std::vector<std::pair<int32_t, int32_t>> answers;

class CdScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        // OpenAL Soft reads this when it starts, so it has to be set before the audio device
        // opens. The null driver plays in real time without sound hardware.
        setenv("ALSOFT_DRIVERS", "null", 1);
        previousOs = gOs;
        gOs = &kSdlOs;
        ASSERT_TRUE(gOs->init());
        samples::Sound sound;
        sound.rate = 44100;
        std::string error;
        // A tone of 250 ms, short enough to end well within the 3000 ms the test waits.
        ASSERT_TRUE(samples::ParseSound("tone 330 250 0.4\n", &sound, &error));
        folder.write("cd/01.flac", "");
        ASSERT_TRUE(samples::WriteFlacTrack(sound, folder.file("cd/01.flac"), &error)) << error;
        system.base().description = &gSystemDescription;
        system.base().masterVolume = 255;
        system.base().musicVolume = 245;
        ASSERT_NE(SE_OpenStoryBase(), nullptr);
        gStoryBase->loadedLocation = 1;
        gStoryBase->slots[kRequesterSlot].completion = [](int32_t handle, int32_t value) {
            answers.push_back({handle, value});
        };
        // Chosen before the audio device opens, so that the CD device comes from the track files
        // and not from the null back end.
        gCdAudio = &kFfmpegCdAudio;
        ASSERT_NE(SFX_OpenAudioDevice(AUDF_MUSIC | AUDF_CD | AUDF_EFFECTS_OFF), nullptr);
        ASSERT_NE(SFX_OpenSoundEffectBase(), nullptr);
        // No window is created here. The number merely has to be nonzero and travel with the end
        // message to the window procedure.
        gMainWindow = 9;
        answers.clear();
    }
    void TearDown() override
    {
        // Closes in the reverse order of SetUp, and the back ends are swapped back after
        // everything that uses them is closed.
        gMainWindow = 0;
        SFX_CloseSoundEffectBase();
        SFX_CloseAudioDevice();
        SE_CloseStoryBase();
        gCdAudio = &kNullCdAudio;
        gOs->quit();
        gOs = previousOs;
        unsetenv("ALSOFT_DRIVERS");
    }
    // Delivers the window messages to the window procedure for a while, or until `count` answers came.
    void pump(int ms, size_t count)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // The count is looked at between drains of the message queue, so a burst of messages can
        // still leave more answers than asked for.
        while (std::chrono::steady_clock::now() < until && answers.size() < count) {
            PlatMessage msg;
            while (gOs->peekMessage(&msg))
                SYS_WindowProc(msg.window, msg.message, msg.wParam, msg.lParam);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    TempFolder folder {true};
    TestSystemBase system;
    const PlatformOs* previousOs = nullptr;
};

} // namespace

TEST_F(CdScript, TheScriptIsAnsweredWhenItsTrackEnds)
{
    ASSERT_NE(gCDDevice, 0u);
    const int32_t args[kSFXArguments] = {1};
    ASSERT_EQ(SFX_CallFunction(kRequesterSlot, 77, 23, args), 1); // CD_PlayTrack 1
    // The call itself succeeds at once, but the answer has to wait for the end message, and no
    // message has been delivered yet.
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(gSoundEffectBase->cdRequest.handle, 77);
    pump(3000, 1);
    // Asking for two answers keeps this waiting the full 200 ms when all is well, which gives a
    // wrong second answer time to show up.
    pump(200, 2); // and nothing more
    ASSERT_EQ(answers.size(), 1u);
    // The handle given to the call comes back with the value 1.
    EXPECT_EQ(answers[0], std::make_pair(77, 1));
    EXPECT_EQ(gSoundEffectBase->cdRequest.slot, 0);
}
