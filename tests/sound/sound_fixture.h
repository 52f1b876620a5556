#pragma once
// The sound layer on the recording sound and CD devices: a data root of its own with sample files made
// by our sample writer, a system record with a clock the test sets, a story base whose requester slot
// records the answers, and the audio device and sound effect base opened as start-up opens them.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/cdaudio/recording_cdaudio.h"
#include "platform/dsound/recording_dsound.h"
#include "platform/os/scripted_os.h"
#include "script/services.h"
#include "sound/services.h"
#include "system/services.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_system_base.h"
#include "tools/samples/sample_writer.h"

constexpr int32_t kRequesterSlot = 19;

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        answers().clear();
        scripted_os_reset();
        recording_sound_reset();
        recording_cd_reset();
        SystemBase& b = system.base();
        b.description = &gSystemDescription;
        b.masterVolume = 255;
        b.musicVolume = 245;
        b.effectsVolume = 255;
        b.voiceVolume = 235;
        b.num3DSounds = 6;
        b.detailLevel = 100;
        b.frameDelay = 20;
        b.language = kLanguageEnglish;
        ASSERT_NE(SE_OpenStoryBase(), nullptr);
        gStoryBase->loadedLocation = 1;
        gStoryBase->slots[kRequesterSlot].completion = [](int32_t handle, int32_t value) {
            answers().push_back({handle, value});
        };
        gScriptError = 0;
        bytesBefore = gAllocatedBytes;
    }
    void TearDown() override
    {
        closeSound();
        SE_CloseStoryBase();
        gSound = &kNullSound;
        gCdAudio = &kNullCdAudio;
    }
    // The audio device with the flags, and the sound effect base.
    void openSound(uint32_t flags = AUDF_EFFECTS | AUDF_MUSIC | AUDF_3D)
    {
        ASSERT_NE(SFX_OpenAudioDevice(flags), nullptr);
        ASSERT_NE(SFX_OpenSoundEffectBase(), nullptr);
    }
    void closeSound()
    {
        SFX_FreeAllSamples(1);
        SFX_FreeTableSamples();
        SFX_CloseSoundEffectBase();
        SFX_CloseAudioDevice();
        EXPECT_EQ(gSoundBufferBytes, 0u);
    }
    void setClock(int16_t second, int16_t millisecond)
    {
        system.base().clockSeconds = second;
        system.base().clockMilliseconds = millisecond;
    }
    // A WAV file of `count` samples of a tone.
    void writeWav(const std::string& name, uint32_t count, uint16_t bits = 8, uint32_t rate = 22050)
    {
        samples::Sound sound;
        sound.rate = rate;
        for (uint32_t i = 0; i < count; ++i)
            sound.samples.push_back(static_cast<float>((i % 50) / 50.0 - 0.5));
        const std::string data = bits == 8 ? samples::Unsigned8(sound) : samples::Signed16(sound);
        folder.write(name, samples::WriteWav(data, rate, bits));
    }
    // Numbered effect n as "S/nnn.wav".
    void writeEffect(int32_t id, uint32_t count = 2205, uint16_t bits = 8)
    {
        char name[32];
        SFX_SampleFileName(id, name, sizeof(name));
        writeWav(std::string(name) + ".wav", count, bits);
    }
    static std::vector<std::pair<int32_t, int32_t>>& answers()
    {
        static std::vector<std::pair<int32_t, int32_t>> list;
        return list;
    }
    SFXChannel* channel(int n) { return gSoundEffectBase->channels[n]; }
    SoundBuffer* bufferOf(int n)
    {
        const SFXHardwareSlot& slot = gHardwareSlots[n];
        return slot.set ? slot.set->buffers[slot.index] : nullptr;
    }

    TempFolder folder {true};
    TestSystemBase system;
    uint64_t bytesBefore = 0;
};
