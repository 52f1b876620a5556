// The sound options dialog: volumes applied while the sliders move, the ship computer box, OK and
// Cancel.
#include "dialogs/sound_options_dialog.h"

#include "dialogs/layouts.h"
#include "sound/services.h"
#include "tests/dialogs/dialog_fixture.h"

namespace {

// Opens the sound options dialog on a zeroed audio device and follows each control to where its
// value lands. The sliders write to gSystemBase while they move, the effects one to the device
// too, whereas the ship computer box counts only on OK. SetUp points gAudioDevice at the fixture's
// own device, and TearDown clears the pointer before that device is gone. Tests that need no
// device, muted sound or an effect base arrange that before they open the dialog, which answers 1
// for OK and 0 for Cancel.
class SoundOptions : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        device_ = {};
        gAudioDevice = &device_;
        gSystemBase->musicVolume = 245;
        gSystemBase->effectsVolume = 235;
        gSystemBase->voiceVolume = 230;
        gDeviceSettings.shipComputerSpeech = 1;
    }
    void TearDown() override
    {
        gAudioDevice = nullptr;
        DialogTest::TearDown();
    }
    AudioDevice device_ {};
};

TEST_F(SoundOptions, ShowsTheVolumesOnSlidersOfZeroTo255)
{
    script({DlgLook(), DlgClick(IDCANCEL)});
    EXPECT_EQ(DLG_OpenSoundOptionsDialog(0), 0);
    // The three start volumes differ, so a slider tied to the wrong setting would be caught.
    const std::tuple<int32_t, int32_t> cases[]
        = {{IDC_MUSIC_VOLUME, 245}, {IDC_EFFECTS_VOLUME, 235}, {IDC_VOICE_VOLUME, 230}};
    for (auto [id, position] : cases) {
        const DialogItem* item = seenItem(0, id);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->position, position);
        EXPECT_EQ(item->minimum, 0);
        EXPECT_EQ(item->maximum, 255);
        EXPECT_EQ(item->page, 1);
    }
    EXPECT_EQ(seenItem(0, IDC_VERBOSE_SHIPCOMPUTER)->check, 1);
    EXPECT_EQ(device_.effectsVolume, 235); // the stored volume is applied at the start
}

TEST_F(SoundOptions, EachSliderAppliesAtOnceAndCancelKeepsIt)
{
    // Pointers to members let one loop cover the three settings.
    const std::tuple<int32_t, int32_t SystemBase::*> cases[] = {
        {IDC_MUSIC_VOLUME, &SystemBase::musicVolume},
        {IDC_EFFECTS_VOLUME, &SystemBase::effectsVolume},
        {IDC_VOICE_VOLUME, &SystemBase::voiceVolume},
    };
    for (auto [id, field] : cases) {
        // 256 lies one past the end of the slider, which stops at 255; hence the std::min in the
        // check.
        for (int32_t position : {0, 1, 254, 255, 256}) {
            scripted_dialogs_reset();
            // 100 is none of the tried positions, so a slide that stored nothing would fail. The
            // script ends with Cancel, which doesn't bring the 100 back.
            gSystemBase->*field = 100;
            script({DlgSlide(id, position), DlgClick(IDCANCEL)});
            EXPECT_EQ(DLG_OpenSoundOptionsDialog(0), 0);
            EXPECT_EQ(gSystemBase->*field, std::min(position, 255)) << id << " " << position;
        }
    }
    EXPECT_EQ(device_.effectsVolume, 255); // the last effects case, 256, stopped at the end
}

TEST_F(SoundOptions, TheEffectsSliderReachesTheAudioDevice)
{
    script({DlgSlide(IDC_EFFECTS_VOLUME, 17), DlgClick(IDOK)});
    EXPECT_EQ(DLG_OpenSoundOptionsDialog(0), 1);
    EXPECT_EQ(device_.effectsVolume, 17);
    EXPECT_EQ(gSystemBase->effectsVolume, 17);
}

TEST_F(SoundOptions, WithAllSoundOffTheSlidersMoveButNothingIsStored)
{
    device_.flags = AUDF_MUSIC_OFF;
    // Differs from the stored 235, so the check below also shows that opening the dialog doesn't
    // apply the stored volume while this flag is set.
    device_.effectsVolume = 50;
    script({DlgSlide(IDC_EFFECTS_VOLUME, 17), DlgSlide(IDC_MUSIC_VOLUME, 18), DlgSlide(IDC_VOICE_VOLUME, 19),
        DlgLook(), DlgClick(IDOK)});
    EXPECT_EQ(DLG_OpenSoundOptionsDialog(0), 1);
    EXPECT_EQ(seenItem(0, IDC_EFFECTS_VOLUME)->position, 17);
    EXPECT_EQ(device_.effectsVolume, 50);
    EXPECT_EQ(gSystemBase->effectsVolume, 235);
    EXPECT_EQ(gSystemBase->musicVolume, 245);
    EXPECT_EQ(gSystemBase->voiceVolume, 230);
}

TEST_F(SoundOptions, WithoutAudioDeviceNothingIsStored)
{
    // A missing device blocks storing just as the flag does: the effects setting keeps its 235
    // even after OK.
    gAudioDevice = nullptr;
    script({DlgSlide(IDC_EFFECTS_VOLUME, 17), DlgClick(IDOK)});
    EXPECT_EQ(DLG_OpenSoundOptionsDialog(0), 1);
    EXPECT_EQ(gSystemBase->effectsVolume, 235);
}

TEST_F(SoundOptions, TheShipComputerBoxSetsTheTerseBitOnOk)
{
    SoundEffectBase base {};
    // Points at a local, so it has to be cleared before the test returns.
    gSoundEffectBase = &base;
    // Each case is the flags before, whether the box is clicked, the flags after and the closing
    // button. The bit is the reverse of the box: ticked means the bit is clear. Starting from the
    // bit plus 0x10, a click ticks the box and leaves 0x10.
    const std::tuple<uint32_t, bool, uint32_t, int32_t> cases[] = {
        {0, false, 0, IDOK}, // verbose stays verbose
        {0, true, SFXF_SPEECH_OFF, IDOK}, // unticked: terse
        {SFXF_SPEECH_OFF, true, 0, IDOK}, {SFXF_SPEECH_OFF | 0x10, true, 0x10, IDOK}, // other bits stay
        {0, true, 0, IDCANCEL}, // Cancel keeps it
    };
    for (auto [flags, click, after, button] : cases) {
        scripted_dialogs_reset();
        base.flags = flags;
        std::vector<ScriptedStep> steps;
        if (click)
            steps.push_back(DlgClick(IDC_VERBOSE_SHIPCOMPUTER));
        steps.push_back(DlgClick(button));
        script(steps);
        DLG_OpenSoundOptionsDialog(0);
        EXPECT_EQ(base.flags, after) << flags << " " << click;
    }
    gSoundEffectBase = nullptr;
}

TEST_F(SoundOptions, WithoutSoundEffectBaseTheSettingIsChanged)
{
    // With no effect base to hold the bit, OK writes the box to the device settings: SetUp left 1
    // there, and the click turns it into 0.
    script({DlgClick(IDC_VERBOSE_SHIPCOMPUTER), DlgClick(IDOK)});
    DLG_OpenSoundOptionsDialog(0);
    EXPECT_EQ(gDeviceSettings.shipComputerSpeech, 0);
    EXPECT_EQ(gDialogOpen, 0);
}

TEST_F(SoundOptions, AdvancedOpensTheSoundDeviceDialogAndTheGermanTemplateHasItsTexts)
{
    gSystemBase->language = kLanguageGerman;
    // The null sound back end lists no devices: the sound device dialog says so in a box and ends.
    script({DlgLook(), DlgClick(IDC_SOUND_ADVANCED), DlgClick(IDOK), DlgClick(IDCANCEL)});
    EXPECT_EQ(DLG_OpenSoundOptionsDialog(0), 0);
    EXPECT_TRUE(scripted_dialogs().refused.empty());
    EXPECT_EQ(scripted_dialogs().shown.size(), 2u);
    EXPECT_EQ(seenItem(0, IDC_VERBOSE_SHIPCOMPUTER)->text, "Schiffscomputer gibt erweiterte Informationen");
}

} // namespace
