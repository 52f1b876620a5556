// The SFX_ and CD_ script library, CD audio from track files, and the volumes.
#include "graphics2d/services.h"
#include "tests/sound/sound_fixture.h"

namespace {

// Runs the sound script library through its numbered functions and checks both the answers scripts
// get and the state left in the devices. The fixture opens sound over recording devices with a
// three-track disc and a clock set by hand, so lengths and end times come out exact. call()
// empties the shared answer list, runs one function and returns the (handle, value) pairs it gave;
// answer() narrows that to a single value. An empty list means the script is still waiting, and a
// later channel update, stop, replay or CD callback then adds its answer to the same list.
class Library : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        // The disc is filled before openSound, because opening with AUDF_CD also opens the CD
        // device, and the CD tests read these lengths.
        recording_cd().trackMs = {180000, 62000, 1500};
        openSound(AUDF_EFFECTS | AUDF_MUSIC | AUDF_3D | AUDF_CD);
        setClock(100, 0);
    }
    // Calls library function `index` with the arguments; the answers it gave.
    std::vector<std::pair<int32_t, int32_t>> call(
        int32_t index, std::vector<int32_t> args = {}, int32_t handle = 1)
    {
        // Clearing first makes the returned list hold this call's answers alone, including those
        // given to scripts that were already waiting.
        answers().clear();
        // Short argument lists are padded with zeros to a block of eight, so an omitted argument
        // reads as 0.
        args.resize(8, 0);
        EXPECT_EQ(SFX_CallFunction(kRequesterSlot, handle, index, args.data()), 1);
        return answers();
    }
    int32_t answer(int32_t index, std::vector<int32_t> args = {})
    {
        const auto got = call(index, std::move(args));
        // Exactly one answer is required, so a function that keeps its script waiting fails here;
        // -999 then stands for no answer.
        EXPECT_EQ(got.size(), 1u) << index;
        return got.empty() ? -999 : got[0].second;
    }
};

} // namespace

// A play gives its script no answer until the sample's end time has passed and SFX_UpdateChannels
// runs. The third argument is a quarter of the playing rate, the second a length.
TEST_F(Library, PlaySampleWaitsAndMultipliesTheRateByFour)
{
    writeEffect(3, 22050);
    EXPECT_TRUE(call(1, {3, 0, 5000, 0, 10, 0}, 8).empty());
    EXPECT_EQ(recorded_buffer(bufferOf(0))->frequency, 20000u);
    // 22050 samples at 20000 Hz: 1.1025 s.
    EXPECT_EQ(channel(0)->endSecond, 101);
    // The clock stands at 100.000 s, so the end is 101.1025 s, stored as 101 s and 102 ms with the
    // rest dropped.
    EXPECT_EQ(channel(0)->endMillisecond, 102);
    // Rate 0 keeps the sample's own 22050 Hz, so this channel ends after one second, at 101.000.
    EXPECT_TRUE(call(1, {3, 0, 0, 0, 10, 0}, 9).empty());
    EXPECT_EQ(recorded_buffer(bufferOf(1))->frequency, 22050u);
    EXPECT_TRUE(call(1, {3, -5, 0, 0, 10, 0}, 10).empty()); // any negative length loops
    // A looping channel has -1 as its end second, and handle 10 is therefore missing from the
    // answers below.
    EXPECT_EQ(channel(2)->endSecond, -1);
    answers().clear();
    // 101.200 lies past both end times. The answers follow channel order, not end order: handle 8
    // ends at 101.102 and still comes before handle 9, which ended at 101.000.
    setClock(101, 200);
    SFX_UpdateChannels();
    ASSERT_EQ(answers().size(), 2u);
    EXPECT_EQ(answers()[0], std::make_pair(8, 1));
    EXPECT_EQ(answers()[1], std::make_pair(9, 1));
}

TEST_F(Library, SampleLengthsInKilobytesSecondsAndMilliseconds)
{
    // 33075 samples of 16 bits are 66150 bytes, which is 64 whole kilobytes. At 22050 Hz they last
    // 1.5 s, which functions 16 and 17 split into 1 second and 500 ms.
    writeEffect(3, 33075, 16);
    EXPECT_EQ(answer(0, {3}), 1);
    EXPECT_EQ(answer(8, {3}), 64); // 66150 bytes
    EXPECT_EQ(answer(16, {3}), 1);
    EXPECT_EQ(answer(17, {3}), 500);
    EXPECT_EQ(answer(8, {4}), 0);
    EXPECT_EQ(answer(16, {4}), 0);
    EXPECT_EQ(answer(17, {4}), 0);
}

TEST_F(Library, FindStopAndFreeSamples)
{
    writeEffect(3, 22050);
    call(1, {3, 0, 0, 0, 10, 0}, 8);
    EXPECT_EQ(answer(10, {3}), 1);
    EXPECT_EQ(answer(10, {4}), 0);
    // The stop gives two answers in one call, so call() is used here; handle 1 is the script that
    // asked for the stop.
    const auto stopped = call(9, {3});
    ASSERT_EQ(stopped.size(), 2u);
    EXPECT_EQ(stopped[0], std::make_pair(8, 1)); // the waiting player first
    EXPECT_EQ(stopped[1], std::make_pair(1, 1));
    EXPECT_EQ(answer(9, {3}), 0);
    // Stopping leaves the sample cached. Freeing it is a separate step that succeeds once and then
    // answers 0.
    EXPECT_EQ(answer(19, {kInfoCachedSamples}), 1);
    EXPECT_EQ(answer(11, {3}), 1);
    EXPECT_EQ(answer(11, {3}), 0);
    EXPECT_EQ(answer(19, {kInfoCachedSamples}), 0);
}

// A module slot records a name and attributes, but no module gets loaded: the functions tried on
// slot 1 answer 0 and the loaded count stays 0.
TEST_F(Library, ModuleSlotsNeverLoadAndKeepOneName)
{
    const int32_t name = SE_MakeString("music.mod");
    EXPECT_EQ(answer(2, {name}), 1);
    EXPECT_EQ(answer(2, {name}), 1); // the second replaces the first name in slot 1
    EXPECT_STREQ(gSoundEffectBase->modules[1].name, "music.mod");
    EXPECT_EQ(gSoundEffectBase->modules[1].attributes, 1);
    EXPECT_EQ(answer(3, {1}), 0);
    EXPECT_EQ(answer(4), 1);
    EXPECT_EQ(answer(5, {1}), 0);
    EXPECT_EQ(answer(14, {1, 4}), 0);
    EXPECT_EQ(answer(15, {1}), 0);
    EXPECT_EQ(answer(19, {kInfoModuleSlots}), 10);
    EXPECT_EQ(answer(19, {kInfoLoadedModules}), 0);
    EXPECT_EQ(answer(19, {1207}), 0);
    // The save reader fills a slot by number without an answer; numbers outside 1..10 fill none.
    answers().clear();
    for (int32_t slot : {0, 1, 10, 11, -1})
        SFX_LoadMOD(0, slot, "saved.mod");
    EXPECT_TRUE(answers().empty());
    EXPECT_STREQ(gSoundEffectBase->modules[1].name, "saved.mod");
    EXPECT_STREQ(gSoundEffectBase->modules[10].name, "saved.mod");
    // Freeing the samples without `all` keeps a slot with attribute bit 2 only.
    gSoundEffectBase->modules[10].attributes = 4;
    SFX_FreeAllSamples(0);
    EXPECT_EQ(gSoundEffectBase->modules[1].name, nullptr);
    EXPECT_STREQ(gSoundEffectBase->modules[10].name, "saved.mod");
    SE_FreeString(name);
}

TEST_F(Library, TheFlagsLanguagePanningAndMusicType)
{
    EXPECT_EQ(answer(30, {5}), 0);
    EXPECT_EQ(answer(29), 5);
    // The stored 5 is read back whole by function 29, while this query reduces it to 1.
    EXPECT_EQ(SFX_ShipSpeechOff(), 1);
    EXPECT_EQ(answer(32, {0x10031}), 0); // 16 bits: 49
    EXPECT_EQ(answer(31), kLanguageGerman);
    EXPECT_EQ(gSystemBase->language, kLanguageGerman);
    // The low 16 bits of 0x1ffff are 0xffff, which reads back as the signed value -1.
    EXPECT_EQ(answer(20, {0x1ffff}), 1);
    EXPECT_EQ(answer(21), -1);
    struct Case {
        int32_t type;
        uint32_t flags;
    } cases[] = {{0, 0}, {1, AUDF_CD}, {2, AUDF_MIDI}, {3, AUDF_STREAMED_MUSIC}, {4, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(answer(34, {c.type}), 0);
        // Comparing the whole three-bit mask also proves that choosing a type clears the bit of
        // the type before it; types 0 and 4 leave none set.
        EXPECT_EQ(gAudioDevice->flags & (AUDF_CD | AUDF_MIDI | AUDF_STREAMED_MUSIC), c.flags) << c.type;
    }
    EXPECT_EQ(answer(18), 0);
}

TEST_F(Library, AnIndexOutsideTheTableIsAScriptError)
{
    for (int32_t index : {35, 36, -1}) {
        // The error flag is reset in each round so that an earlier error cannot satisfy the check.
        // The script still gets an answer, 0.
        gScriptError = 0;
        EXPECT_EQ(answer(index), 0);
        EXPECT_EQ(gScriptError, 1);
    }
    gScriptError = 0;
    // 34 is the last index in the table, so it must leave the flag alone.
    answer(34, {0});
    EXPECT_EQ(gScriptError, 0);
}

TEST_F(Library, TheVolumes)
{
    EXPECT_EQ(answer(6, {200}), 1);
    EXPECT_EQ(gAudioDevice->effectsVolume, 200);
    EXPECT_EQ(answer(28), 200);
    EXPECT_EQ(answer(12, {128}), 1);
    EXPECT_EQ(answer(13), 128);
    // The primary volume is six hundredths of a decibel for each step below 256: (128 - 256) * 6 =
    // -768.
    EXPECT_EQ(recording_sound().primaryVolume, -768);
    EXPECT_EQ(recording_cd().volume, SFX_MusicLevel(245, 128));
    EXPECT_EQ(answer(7, {255}), 1);
    EXPECT_EQ(answer(27), 255);
    // With music at its full 255 only the master counts: 128 * 257 = 32896.
    EXPECT_EQ(recording_cd().volume, 32896u);
    EXPECT_EQ(answer(33, {100}), 0);
    EXPECT_EQ(gSystemBase->voiceVolume, 100);
    EXPECT_EQ(answer(24, {100}), 1);
    // 100 * 257 = 25700: function 24 sets the CD level without scaling it by the master volume of
    // 128.
    EXPECT_EQ(recording_cd().volume, 25700u);
}

// A music level of 255 maps to 65535, a factor of 257, so 245 gives 62965, and 300 is held at 255.
// The primary volume is capped at 0, which is why 257 gives the same as 256.
TEST_F(Library, VolumeConversions)
{
    struct Level {
        int32_t music, master;
        uint32_t value;
    } levels[] = {{245, 255, 62965}, {255, 128, 32896}, {255, 255, 65535}, {0, 255, 0}, {300, 255, 65535}};
    for (const Level& c : levels)
        EXPECT_EQ(SFX_MusicLevel(c.music, c.master), c.value) << c.music << " " << c.master;
    struct Primary {
        int16_t v;
        int32_t millibels;
    } primaries[] = {{255, -6}, {256, 0}, {257, 0}, {128, -768}, {0, -1536}};
    for (const Primary& c : primaries) {
        SFX_SetPrimaryVolume(c.v);
        EXPECT_EQ(recording_sound().primaryVolume, c.millibels) << c.v;
    }
    // 255 * 5000 / 256 is 4980 in whole numbers, and 4980 - 5000 = -20.
    EXPECT_EQ(SFX_StreamVolume(255), -20);
    EXPECT_EQ(SFX_StreamVolume(0), -5000);
}

TEST_F(Library, MusicDisabledLeavesTheMusicVolumesAlone)
{
    closeSound();
    // SetUp has already opened the disc and recorded its folder, so the record is emptied before
    // sound is opened again.
    recording_cd().openedFolder.clear();
    openSound(AUDF_EFFECTS | AUDF_MUSIC_OFF | AUDF_CD);
    EXPECT_EQ(SFX_SetMasterVolume(100), 0);
    EXPECT_EQ(SFX_SetMODVolume(100), 0);
    // The refused calls must leave the stored settings at 255 and 245, while the voice volume
    // below still changes.
    EXPECT_EQ(gSystemBase->masterVolume, 255);
    EXPECT_EQ(gSystemBase->musicVolume, 245);
    EXPECT_EQ(SFX_SetVoiceVolume(100), 1);
    EXPECT_EQ(gSystemBase->voiceVolume, 100);
    EXPECT_EQ(answer(6, {100}), 0);
    EXPECT_EQ(answer(13), 0);
    EXPECT_EQ(answer(4), 0);
    const int32_t name = SE_MakeString("x");
    EXPECT_EQ(answer(2, {name}), 0);
    SE_FreeString(name);
    EXPECT_EQ(recording_cd().openedFolder, ""); // no CD search with music disabled
}

TEST_F(Library, ACdTrackAnswersItsScriptWhenItEnds)
{
    ASSERT_NE(gCDDevice, 0u);
    EXPECT_EQ(recording_cd().openedFolder, "cd");
    EXPECT_EQ(system.base().discDrive, 'd');
    EXPECT_EQ(answer(25), 3);
    EXPECT_EQ(answer(26, {2}), 62000);
    // 1500 ms is 112.5 disc frames; the half frame is dropped, and 37 * 1000 / 75 gives 493 ms.
    EXPECT_EQ(answer(26, {3}), 1493); // 1 s and 37 frames of 1/75 s
    // The window is set before the play so that the notification has a target to be compared with
    // below.
    gMainWindow = 5;
    EXPECT_TRUE(call(23, {2}, 40).empty());
    EXPECT_EQ(recording_cd().playing, 2);
    // Played twice: the first caller is answered at once.
    const auto second = call(23, {3}, 41);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0], std::make_pair(40, 1));
    // Its natural end posts the notification, which the window procedure hands to the callback.
    answers().clear();
    recording_cd_finish();
    ASSERT_EQ(scripted_os().queue.size(), 1u);
    const PlatMessage& m = scripted_os().queue[0];
    EXPECT_EQ(m.window, 5u);
    ASSERT_EQ(static_cast<uint32_t>(m.lParam), gCDDevice);
    // The test takes the window procedure's part here: the finished track only queued a message,
    // and the script is answered by this callback.
    gAudioDevice->completion();
    ASSERT_EQ(answers().size(), 1u);
    EXPECT_EQ(answers()[0], std::make_pair(41, 1));
    // A cleared request slot means no script is waiting for the CD any more.
    EXPECT_EQ(gSoundEffectBase->cdRequest.slot, 0);
    gMainWindow = 0;
}

TEST_F(Library, StoppingTheCdAnswersItsScriptAndNothingIsPosted)
{
    EXPECT_TRUE(call(23, {1}, 40).empty());
    const auto stopped = call(22, {}, 50);
    ASSERT_EQ(stopped.size(), 2u);
    EXPECT_EQ(stopped[0], std::make_pair(40, 1));
    EXPECT_EQ(stopped[1], std::make_pair(50, 1));
    EXPECT_EQ(recording_cd().playing, 0);
    // The stop has already answered the script, so a finish reported afterwards must not queue a
    // message that would answer it again.
    recording_cd_finish();
    EXPECT_TRUE(scripted_os().queue.empty());
}

TEST_F(Library, CdFailuresCloseTheDeviceAndAnswerZero)
{
    EXPECT_EQ(answer(26, {4}), 0); // no track 4: the device closes
    EXPECT_EQ(gCDDevice, 0u);
    EXPECT_EQ(answer(25), 0);
    EXPECT_EQ(answer(23, {1}), 0);
    // The failed length query closed the device, so it is opened again to reach the play failure.
    ASSERT_EQ(CD_OpenDevice("d:"), 1);
    recording_cd().failPlay = true;
    EXPECT_TRUE(call(23, {1}, 40).empty()); // refused by the device: started all the same, device closed
    EXPECT_EQ(gCDDevice, 0u);
    EXPECT_EQ(CD_OpenDevice("dd"), 0);
    EXPECT_EQ(CD_OpenDevice(nullptr), 0);
}

TEST_F(Library, CdMusicOffAnswersZero)
{
    // Only the flag is cleared and the device stays open, so the 0 comes from the music type and
    // no play reaches the disc.
    gAudioDevice->flags &= ~AUDF_CD;
    EXPECT_EQ(answer(23, {1}), 0);
    EXPECT_TRUE(recording_cd().plays.empty());
}

TEST_F(Library, TheDispatcherReadsNoArgumentOutsideTheCallersBlock)
{
    // Outside a running task no argument can be read: each counts as 0.
    EXPECT_EQ(SFX_Dispatch(kRequesterSlot, 3, 20, 1, nullptr), 1);
    EXPECT_EQ(gSoundEffectBase->panning, 0);
    EXPECT_EQ(SFX_Dispatch(kRequesterSlot, 4, 13, 0, nullptr), 1);
    // This test calls the dispatcher directly and does not clear the list, so the panning call's
    // answer is still at index 0 and the master volume of 255 at index 1.
    ASSERT_EQ(answers().size(), 2u);
    EXPECT_EQ(answers()[1], std::make_pair(4, 255));
    EXPECT_EQ(SFX_Dispatch(kRequesterSlot, 5, 35, 0, nullptr), 1);
    EXPECT_EQ(answers().back(), std::make_pair(5, 0));
    EXPECT_EQ(gScriptError, 1);
}
