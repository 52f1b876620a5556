// The audio device: opening with and without a sound device, the master volume, the listener and the
// CD search.
#include "tests/sound/sound_fixture.h"

TEST_F(SoundTest, TheDeviceOpensWithTheListenerSetForMillimetres)
{
    // The odd starting volume makes the restore visible: opening replaces -250 by -6, and closing
    // has to bring -250 back.
    recording_sound().primaryVolume = -250;
    ASSERT_NE(SFX_OpenAudioDevice(AUDF_EFFECTS | AUDF_3D), nullptr);
    // A successful open adds AUDF_DIRECTSOUND to the flags it was given; a failed or skipped open
    // does not.
    EXPECT_EQ(gAudioDevice->flags, AUDF_EFFECTS | AUDF_3D | AUDF_DIRECTSOUND);
    EXPECT_EQ(gAudioDevice->effectsVolume, 255);
    EXPECT_TRUE(gListener);
    EXPECT_EQ(recording_sound().primaryVolume, -6); // 255: -6 mB
    // The factor 0.001 turns positions in millimetres into metres. The factors are sent deferred,
    // so they take effect only with the single commit that has to follow.
    const auto factors = recording_sound_calls(SoundCall::ListenerFactors);
    ASSERT_EQ(factors.size(), 1u);
    EXPECT_FLOAT_EQ(factors[0].v[0], 2.0f);
    EXPECT_FLOAT_EQ(factors[0].v[1], 0.001f);
    EXPECT_FLOAT_EQ(factors[0].v[2], 4.5f);
    EXPECT_TRUE(factors[0].deferred);
    EXPECT_EQ(recording_sound_calls(SoundCall::CommitListener).size(), 1u);
    EXPECT_EQ(recording_sound().mixRate, 22050u);
    SFX_CloseAudioDevice();
    EXPECT_EQ(recording_sound().primaryVolume, -250); // restored
    EXPECT_FALSE(recording_sound().open);
    EXPECT_EQ(gAudioDevice, nullptr);
}

// A failed open still yields a device object: only AUDF_EFFECTS is taken out of the flags, and the
// music and 3-D flags stay as given.
TEST_F(SoundTest, NoSoundDeviceSwitchesEffectsOffAndTheProgramGoesOn)
{
    recording_sound().openFails = true;
    ASSERT_NE(SFX_OpenAudioDevice(AUDF_EFFECTS | AUDF_EFFECTS_OFF | AUDF_MUSIC | AUDF_3D), nullptr);
    // Disabled already: no device call at all, the flags as given.
    EXPECT_EQ(gAudioDevice->flags, AUDF_EFFECTS | AUDF_EFFECTS_OFF | AUDF_MUSIC | AUDF_3D);
    EXPECT_TRUE(recording_sound().log.empty());
    SFX_CloseAudioDevice();
    ASSERT_NE(SFX_OpenAudioDevice(AUDF_EFFECTS | AUDF_MUSIC | AUDF_3D), nullptr);
    EXPECT_EQ(gAudioDevice->flags, AUDF_MUSIC | AUDF_3D);
    EXPECT_FALSE(gListener);
    // Without a listener the setters and the commit return 0, so the caller needs no check of its
    // own beforehand.
    EXPECT_EQ(SFX_SetListenerPosition(0, 0, 0, 1), 0);
    EXPECT_EQ(SFX_CommitListener(), 0);
    SFX_CloseAudioDevice();
    // The null device of a machine without OpenAL behaves the same.
    gSound = &kNullSound;
    ASSERT_NE(SFX_OpenAudioDevice(AUDF_EFFECTS), nullptr);
    EXPECT_EQ(gAudioDevice->flags, 0u);
    SFX_CloseAudioDevice();
}

TEST_F(SoundTest, ADeviceWithoutAListenerHasNoPositionalSound)
{
    recording_sound().hasListener = false;
    ASSERT_NE(SFX_OpenAudioDevice(AUDF_EFFECTS | AUDF_3D), nullptr);
    EXPECT_FALSE(gListener);
    // Losing the listener costs positional sound alone: AUDF_EFFECTS stays set.
    EXPECT_EQ(gAudioDevice->flags & AUDF_EFFECTS, AUDF_EFFECTS);
    const int32_t front[3] = {0, 0, 65536}, top[3] = {0, 65536, 0};
    EXPECT_EQ(SFX_SetListenerOrientation(front, top, 1), 0);
    SFX_CloseAudioDevice();
}

// The last argument of each setter is a mode whose bit 0 defers the change until
// SFX_CommitListener: 3 and 1 defer, 2 applies at once. Directions are 16.16 fixed point, with
// 65536 for 1.0 and 32768 for 0.5, while positions and velocities pass as plain integers.
TEST_F(SoundTest, ListenerSettingsAreConvertedAndDeferredByBitZero)
{
    ASSERT_NE(SFX_OpenAudioDevice(AUDF_EFFECTS | AUDF_3D), nullptr);
    // Opening already logged the listener factors and a commit; they must go, or the indexes below
    // would be off.
    recording_sound().log.clear();
    const int32_t front[3] = {0, 0, 65536}, top[3] = {0, 32768, 0};
    EXPECT_EQ(SFX_SetListenerOrientation(front, top, 3), 1);
    EXPECT_EQ(SFX_SetListenerPosition(1, -2, 3, 2), 1);
    EXPECT_EQ(SFX_SetListenerVelocity(4, 5, -6, 1), 1);
    EXPECT_EQ(SFX_CommitListener(), 1);
    const auto& log = recording_sound().log;
    // Five entries come from four calls, because an orientation is sent as two vectors, front
    // first and top second.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_FLOAT_EQ(log[0].v[2], 1.0f);
    EXPECT_TRUE(log[0].deferred);
    EXPECT_FLOAT_EQ(log[1].v[1], 0.5f);
    EXPECT_FLOAT_EQ(log[2].v[1], -2.0f);
    EXPECT_FALSE(log[2].deferred); // bit 0 clear
    EXPECT_FLOAT_EQ(log[3].v[2], -6.0f);
    EXPECT_TRUE(log[3].deferred);
    EXPECT_EQ(log[4].call, SoundCall::CommitListener);
    // One failure is armed, and the commit has to pass it on as 0.
    recording_sound().failListener = 1;
    EXPECT_EQ(SFX_CommitListener(), 0);
    SFX_CloseAudioDevice();
}

// AUDF_MUSIC_OFF blocks the search but AUDF_EFFECTS_OFF does not, and AUDF_MUSIC alone asks for no
// CD.
TEST_F(SoundTest, TheCdSearchRunsOnlyForCdMusicNotDisabled)
{
    recording_cd().trackMs = {1000};
    struct Case {
        uint32_t flags;
        bool searched;
    } cases[] = {{AUDF_CD, true}, {AUDF_CD | AUDF_EFFECTS_OFF, true}, {AUDF_CD | AUDF_MUSIC_OFF, false},
        {AUDF_MUSIC, false}, {0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // Both traces of a search are reset here, or a hit from an earlier case would count for a
        // later one.
        recording_cd().openedFolder.clear();
        system.base().discDrive = 0;
        ASSERT_NE(SFX_OpenAudioDevice(c.flags), nullptr);
        EXPECT_EQ(recording_cd().openedFolder == "cd", c.searched);
        EXPECT_EQ(system.base().discDrive == 'd', c.searched);
        EXPECT_EQ(gCDDevice != 0, c.searched);
        SFX_CloseAudioDevice();
        EXPECT_EQ(gCDDevice, 0u);
    }
    // A folder without tracks opens no CD.
    recording_cd().trackMs.clear();
    ASSERT_NE(SFX_OpenAudioDevice(AUDF_CD), nullptr);
    EXPECT_EQ(gCDDevice, 0u);
    SFX_CloseAudioDevice();
}

TEST_F(SoundTest, TheBaseCopiesTheLanguageMasterVolumeAndSpeechSwitch)
{
    system.base().language = kLanguageGerman;
    system.base().masterVolume = 128;
    // Three speech settings feed one switch: 0 sets SFXF_SPEECH_OFF, while 1 and 2 both leave it
    // clear.
    struct Case {
        int32_t speech;
        uint32_t flags;
    } cases[] = {{0, SFXF_SPEECH_OFF}, {1, 0}, {2, 0}};
    for (const Case& c : cases) {
        gDeviceSettings.shipComputerSpeech = c.speech;
        openSound();
        EXPECT_EQ(gSoundEffectBase->language, kLanguageGerman);
        EXPECT_EQ(gSoundEffectBase->flags, c.flags);
        // The master volume loses 6 mB for each step below 256: (128 - 256) * 6 = -768, just as
        // 255 gives -6.
        EXPECT_EQ(recording_sound().primaryVolume, -768);
        EXPECT_EQ(gAudioDevice->completion, CD_NotifyTrackEnd);
        EXPECT_EQ(gStoryBase->slots[SLOT_SFX].dispatcher, SFX_Dispatch);
        closeSound();
    }
    gDeviceSettings.shipComputerSpeech = 1;
}

TEST_F(SoundTest, ClosingTheBaseFreesTheSamplesAndNamesItStillHolds)
{
    // The caches are flushed before both readings, so that blocks kept for reuse do not look like
    // a leak.
    SYS_FlushMemCaches();
    const uint64_t before = gAllocatedBytes;
    openSound();
    writeEffect(3);
    SFX_LoadSample(0, 0, 3, 0);
    SFX_LoadMOD(0, 2, "kept.mod");
    gSoundEffectBase->modules[2].attributes = 4;
    ASSERT_GT(gSoundBufferBytes, 0u);
    SFX_CloseSoundEffectBase();
    EXPECT_EQ(gSoundBufferBytes, 0u);
    SFX_CloseAudioDevice();
    SYS_FlushMemCaches();
    EXPECT_EQ(gAllocatedBytes, before);
}

// Whichever side opens second sets the completion: the base installs it in an open device, and a
// new device takes it over from a base already there. Without the latter, CD track ends would go
// unnoticed after a reopen.
TEST_F(SoundTest, ADeviceOpenedAgainUnderTheBaseKeepsTheCdCompletion)
{
    ASSERT_NE(SFX_OpenAudioDevice(AUDF_EFFECTS), nullptr);
    EXPECT_EQ(gAudioDevice->completion, nullptr); // no base yet
    ASSERT_NE(SFX_OpenSoundEffectBase(), nullptr);
    EXPECT_EQ(gAudioDevice->completion, CD_NotifyTrackEnd);
    SFX_CloseAudioDevice();
    ASSERT_NE(SFX_OpenAudioDevice(AUDF_EFFECTS), nullptr);
    EXPECT_EQ(gAudioDevice->completion, CD_NotifyTrackEnd);
    closeSound();
}

TEST_F(SoundTest, TheDeviceChosenByItsIdOpensElseTheDefaultOne)
{
    recording_sound().devices = {"Alpha Out", "Beta Out"};
    uint8_t beta[kGuidSize], gone[kGuidSize];
    PLAT_SoundDeviceGuid("Beta Out", beta);
    PLAT_SoundDeviceGuid("Gamma Out", gone);
    const std::tuple<const uint8_t*, const char*> cases[] = {
        {nullptr, ""}, // no choice: the default device
        {beta, "Beta Out"}, {gone, ""}, // a device no longer listed: the default one
    };
    for (auto [guid, opened] : cases) {
        ASSERT_EQ(SYS_SetDeviceGuid(&gDeviceSettings.directSoundGuid, guid), 1);
        ASSERT_NE(SFX_OpenAudioDevice(AUDF_EFFECTS), nullptr);
        EXPECT_EQ(recording_sound().openedName, opened);
        SFX_CloseAudioDevice();
    }
    SYS_SetDeviceGuid(&gDeviceSettings.directSoundGuid, nullptr);
}
