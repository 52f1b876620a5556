// The sound device dialog: the listed devices, formats and speaker set-ups, and what OK stores.
#include "dialogs/sound_device_dialog.h"

#include <cstring>

#include "dialogs/layouts.h"
#include "platform/dsound/dsound.h"
#include "tests/dialogs/dialog_fixture.h"

namespace {

// Puts a scripted device listing behind gSound, opens the sound device dialog and compares what
// its controls show and store with the settings. list_devices hands names and ids to the dialog's
// callback, DlgLook records the controls, and OK or Cancel decides whether gDeviceSettings and
// gSystemBase change. gListingFails and gListed steer the listing and have to be set before
// open(), which runs the whole dialog before it returns. The last test checks the name-based
// device ids without a dialog.
bool gListingFails = false;
// Counts the primary entry too: 3 lists the primary device, Zeta Out and one Alpha Out, 4 adds the
// second Alpha Out, and 0 lists nothing yet succeeds. 4 is the highest value the name table
// allows.
int gListed = 2;

// Fails before the first callback, so the dialog can tell a failed listing from an empty one: the
// first returns false, the second true without any call.
bool list_devices(SoundDeviceCallback callback, void* context)
{
    if (gListingFails)
        return false;
    const char* names[] = {"Zeta Out", "Alpha Out", "Alpha Out"};
    for (int i = 0; i < gListed; ++i) {
        if (i == 0) {
            // The default device has no id. Choosing it later leaves directSoundGuid null.
            callback(nullptr, "Primary Sound Driver", nullptr, context);
            continue;
        }
        uint8_t guid[kSoundDeviceGuidSize];
        // The id comes from the name alone, so both Alpha Out entries would get the same bytes;
        // with the position written over byte 0 they differ, 2 for the first and 3 for the second.
        PLAT_SoundDeviceGuid(names[i - 1], guid);
        guid[0] = static_cast<uint8_t>(i); // duplicate names keep ids of their own
        callback(guid, names[i - 1], names[i - 1], context);
    }
    return true;
}

class SoundDevice : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // Works on a copy of the null back end, so a test can swap a single function in it while
        // gSound points here.
        sound_ = kNullSound;
        sound_.enumerateDevices = list_devices;
        saved_ = gSound;
        gSound = &sound_;
        gListingFails = false;
        gListed = 3;
        // Null means no stored id, which the dialog shows as the primary device.
        SYS_SetDeviceGuid(&gDeviceSettings.directSoundGuid, nullptr);
        // Stereo 16 bit at 22050 Hz: 4 bytes a frame, 22050 * 4 = 88200 bytes a second. This is
        // row 1 of the sorted format list.
        gDeviceSettings.primaryWaveFormat = {1, 2, 22050, 88200, 4, 16, 0};
        gDeviceSettings.speakerConfig = 4;
        gSystemBase->num3DSounds = 6;
        gSystemBase->audioFlags = AUDF_EFFECTS | AUDF_MUSIC | kAudioCdMusic | AUDF_3D;
    }
    void TearDown() override
    {
        // sound_ goes away with the fixture, so gSound has to be pointed back before that.
        gSound = saved_;
        SYS_SetDeviceGuid(&gDeviceSettings.directSoundGuid, nullptr);
        DialogTest::TearDown();
    }
    static intptr_t open() { return DLG_OpenSoundDevice(0); }
    // Repeats how list_devices builds an id. i is the place in the listing, not the row in the
    // sorted list: the second Alpha Out is 3 here but row 1 there.
    static std::vector<uint8_t> guid_of(int i, const char* name)
    {
        uint8_t guid[kSoundDeviceGuidSize];
        PLAT_SoundDeviceGuid(name, guid);
        guid[0] = static_cast<uint8_t>(i);
        return {guid, guid + kSoundDeviceGuidSize};
    }
    PlatformSound sound_ {};
    const PlatformSound* saved_ = nullptr;
};

TEST_F(SoundDevice, ListsAreSortedAndShowTheStoredChoices)
{
    script({DlgLook(), DlgClick(IDC_SOUND_DEVICE_CANCEL)});
    EXPECT_EQ(open(), 1);
    EXPECT_EQ(seenItem(0, IDC_SOUND_DRIVER)->rows,
        (std::vector<std::string> {"Alpha Out", "Primary Sound Driver", "Zeta Out"}));
    EXPECT_EQ(seenItem(0, IDC_SOUND_DRIVER)->selection, 1); // no stored id: the default device
    EXPECT_EQ(seenItem(0, IDC_OUTPUT_FORMAT)->rows,
        (std::vector<std::string> {
            "22kHz, mono 8bit", "22kHz, stereo 16bit", "22kHz, stereo 8bit", "44kHz, stereo 16bit"}));
    EXPECT_EQ(seenItem(0, IDC_OUTPUT_FORMAT)->selection, 1);
    // The row is the stored value less one: 4 is shown as row 3.
    EXPECT_EQ(seenItem(0, IDC_SPEAKERS)->selection, 3);
    EXPECT_EQ(seenItem(0, IDC_3D_SOUND_COUNT)->text, "6");
    EXPECT_EQ(seenItem(0, IDC_CD_MUSIC)->check, 1);
    EXPECT_EQ(seenItem(0, IDC_MIDI_MUSIC)->check, 0);
    EXPECT_TRUE(seenItem(0, IDC_MIDI_MUSIC)->enabled);
}

TEST_F(SoundDevice, TheStoredFormatIsSelectedElseFortyFourKilohertz)
{
    // Channels, rate and bits must all match a row exactly. 22049 and 22051 miss by one and fall
    // back to 44kHz, and so does mono 16 bit, which has no row. The bytes per second are 0 in each
    // case and the rows are still found, so that field isn't compared.
    const std::tuple<WaveFormat, const char*> cases[] = {
        {{1, 2, 22050, 0, 4, 16, 0}, "22kHz, stereo 16bit"},
        {{1, 2, 22050, 0, 2, 8, 0}, "22kHz, stereo 8bit"},
        {{1, 1, 22050, 0, 1, 8, 0}, "22kHz, mono 8bit"},
        {{1, 1, 22050, 0, 2, 16, 0}, "44kHz, stereo 16bit"},
        {{1, 2, 22049, 0, 4, 16, 0}, "44kHz, stereo 16bit"},
        {{1, 2, 22051, 0, 4, 16, 0}, "44kHz, stereo 16bit"},
        {{1, 2, 11025, 0, 4, 16, 0}, "44kHz, stereo 16bit"},
    };
    for (const auto& [format, row] : cases) {
        scripted_dialogs_reset();
        gDeviceSettings.primaryWaveFormat = format;
        script({DlgLook(), DlgClick(IDC_SOUND_DEVICE_CANCEL)});
        open();
        const DialogItem* list = seenItem(0, IDC_OUTPUT_FORMAT);
        // Stops here on -1, which would turn into a huge index in the cast below.
        ASSERT_GE(list->selection, 0);
        EXPECT_EQ(list->rows[static_cast<size_t>(list->selection)], row) << format.samplesPerSecond;
    }
}

TEST_F(SoundDevice, OkStoresTheFormatRow)
{
    // The rows follow the sorted texts, not the rates. Block align is channels * bits / 8 and
    // bytes per second is rate * align, so row 3 gives 2 * 16 / 8 = 4 and 44100 * 4 = 176400.
    const std::tuple<int32_t, uint16_t, uint32_t, uint16_t, uint16_t, uint32_t> cases[] = {
        {0, 1, 22050, 8, 1, 22050},
        {1, 2, 22050, 16, 4, 88200},
        {2, 2, 22050, 8, 2, 44100},
        {3, 2, 44100, 16, 4, 176400},
    };
    for (auto [row, channels, rate, bits, align, perSecond] : cases) {
        scripted_dialogs_reset();
        script({DlgSelect(IDC_OUTPUT_FORMAT, row), DlgClick(IDC_SOUND_DEVICE_OK)});
        EXPECT_EQ(open(), 0);
        const WaveFormat& w = gDeviceSettings.primaryWaveFormat;
        EXPECT_EQ(w.channels, channels) << row;
        EXPECT_EQ(w.samplesPerSecond, rate) << row;
        EXPECT_EQ(w.bitsPerSample, bits) << row;
        EXPECT_EQ(w.blockAlign, align) << row;
        EXPECT_EQ(w.bytesPerSecond, perSecond) << row;
    }
}

TEST_F(SoundDevice, OkStoresTheChosenDeviceId)
{
    gListed = 4; // two devices of the same name
    // Row 1 is the second of two equal texts. The id expected below is that of the entry listed
    // last, so equal names keep their listing order and a row carries its own id; a lookup by name
    // couldn't tell them apart.
    script({DlgLook(), DlgSelect(IDC_SOUND_DRIVER, 1), DlgClick(IDC_SOUND_DEVICE_OK)});
    EXPECT_EQ(open(), 0);
    EXPECT_EQ(seenItem(0, IDC_SOUND_DRIVER)->rows,
        (std::vector<std::string> {"Alpha Out", "Alpha Out", "Primary Sound Driver", "Zeta Out"}));
    ASSERT_NE(gDeviceSettings.directSoundGuid, nullptr);
    const std::vector<uint8_t> stored(gDeviceSettings.directSoundGuid->bytes,
        gDeviceSettings.directSoundGuid->bytes + kSoundDeviceGuidSize);
    EXPECT_EQ(stored, guid_of(3, "Alpha Out")); // the second one listed, not the first of that name

    // Opened again, the stored device is selected; the default device stores no id.
    scripted_dialogs_reset();
    // DlgLook comes before the selection, so it records the row found from the stored id. Row 2 is
    // the primary device.
    script({DlgLook(), DlgSelect(IDC_SOUND_DRIVER, 2), DlgClick(IDC_SOUND_DEVICE_OK)});
    open();
    EXPECT_EQ(seenItem(0, IDC_SOUND_DRIVER)->selection, 1);
    EXPECT_EQ(gDeviceSettings.directSoundGuid, nullptr);
}

TEST_F(SoundDevice, SpeakerSetUps)
{
    // Each case is the stored value, the row shown, the row then chosen and the value after OK; -1
    // stands for no row. Both 0 and 6 select nothing, and OK without a choice keeps them, while
    // choosing row 2 stores 3.
    const std::tuple<uint32_t, int32_t, int32_t, uint32_t> cases[] = {
        {0, -1, -1, 0}, // none shown; OK keeps the stored value
        {1, 0, -1, 1}, {5, 4, -1, 5}, {6, -1, -1, 6}, {6, -1, 2, 3}, // "quadraphonic"
    };
    for (auto [stored, shown, chosen, after] : cases) {
        scripted_dialogs_reset();
        gDeviceSettings.speakerConfig = stored;
        std::vector<ScriptedStep> steps = {DlgLook()};
        if (chosen >= 0)
            steps.push_back(DlgSelect(IDC_SPEAKERS, chosen));
        steps.push_back(DlgClick(IDC_SOUND_DEVICE_OK));
        script(steps);
        open();
        EXPECT_EQ(seenItem(0, IDC_SPEAKERS)->selection, shown) << stored;
        EXPECT_EQ(gDeviceSettings.speakerConfig, after) << stored;
    }
}

TEST_F(SoundDevice, TheCountIsReadAsANumber)
{
    // Leading digits count and the rest is dropped, so 7abc gives 7. Text without a number and
    // negative numbers give 0, and a number too large stops at the highest signed 32-bit value.
    const std::tuple<const char*, uint32_t> cases[] = {
        {"0", 0},
        {"1", 1},
        {"12", 12},
        {"-1", 0},
        {"x", 0},
        {"7abc", 7},
        {"99999999999", 2147483647},
    };
    for (auto [text, count] : cases) {
        scripted_dialogs_reset();
        script({DlgType(IDC_3D_SOUND_COUNT, text), DlgClick(IDC_SOUND_DEVICE_OK)});
        open();
        EXPECT_EQ(gSystemBase->num3DSounds, count) << text;
    }
}

TEST_F(SoundDevice, MusicOffClearsTheSourcesEvenWithARadioMarked)
{
    struct Case {
        std::vector<ScriptedStep> steps;
        uint32_t flags;
    };
    // Every case starts with CD music and 3D sound on, and a click flips a box. Turning music off
    // drops the CD bit as well, MIDI replaces CD, and the 3D box touches its own bit only.
    const Case cases[] = {
        {{DlgClick(IDC_MUSIC)}, AUDF_EFFECTS | AUDF_3D},
        {{DlgClick(IDC_MIDI_MUSIC)}, AUDF_EFFECTS | AUDF_3D | AUDF_MUSIC | kAudioMidiMusic},
        {{}, AUDF_EFFECTS | AUDF_3D | AUDF_MUSIC | kAudioCdMusic},
        {{DlgClick(IDC_3D_SOUND)}, AUDF_EFFECTS | AUDF_MUSIC | kAudioCdMusic},
    };
    for (const auto& [steps, flags] : cases) {
        scripted_dialogs_reset();
        // Set again for each case, because OK in the one before has stored new flags.
        gSystemBase->audioFlags = AUDF_EFFECTS | AUDF_MUSIC | kAudioCdMusic | AUDF_3D;
        std::vector<ScriptedStep> all = steps;
        all.push_back(DlgClick(IDC_SOUND_DEVICE_OK));
        script(all);
        open();
        EXPECT_EQ(gSystemBase->audioFlags, flags);
    }
}

TEST_F(SoundDevice, MusicOffDisablesTheSources)
{
    // Once music is off, the click on the CD button is refused; that is the one refusal counted
    // below.
    script({DlgClick(IDC_MUSIC), DlgClick(IDC_CD_MUSIC), DlgLook(), DlgClick(IDC_SOUND_DEVICE_CANCEL)});
    open();
    EXPECT_EQ(scripted_dialogs().refused.size(), 1u);
    EXPECT_FALSE(seenItem(0, IDC_CD_MUSIC)->enabled);
}

TEST_F(SoundDevice, TheGermanLayoutLeavesTheMusicBitsAlone)
{
    gSystemBase->language = kLanguageGerman;
    // Both source bits at once is a state that a pair of radio buttons can't show. It comes
    // through OK unchanged, so this layout doesn't write the music bits; the click only adds 3D
    // sound.
    gSystemBase->audioFlags = AUDF_MUSIC | kAudioMidiMusic | kAudioCdMusic;
    script({DlgClick(IDC_3D_SOUND), DlgClick(IDC_SOUND_DEVICE_OK)});
    EXPECT_EQ(open(), 0);
    EXPECT_EQ(gSystemBase->audioFlags, AUDF_MUSIC | kAudioMidiMusic | kAudioCdMusic | AUDF_3D);
}

TEST_F(SoundDevice, CancelChangesNothing)
{
    // Each value differs from the stored one, so anything written in spite of Cancel would show.
    script({DlgSelect(IDC_OUTPUT_FORMAT, 3), DlgClick(IDC_MUSIC), DlgType(IDC_3D_SOUND_COUNT, "9"),
        DlgClick(IDC_SOUND_DEVICE_CANCEL)});
    EXPECT_EQ(open(), 1);
    EXPECT_EQ(gDeviceSettings.primaryWaveFormat.samplesPerSecond, 22050u);
    EXPECT_EQ(gSystemBase->num3DSounds, 6u);
    EXPECT_EQ(gSystemBase->audioFlags, AUDF_EFFECTS | AUDF_MUSIC | kAudioCdMusic | AUDF_3D);
    EXPECT_EQ(gDialogOpen, 0);
}

TEST_F(SoundDevice, AFailedListingWarnsAndEndsWithOne)
{
    gListingFails = true;
    // Both steps go to the warning box: the device dialog itself never appears, and the 1 returned
    // is the same answer as for Cancel.
    script({DlgLook(), DlgClick(IDOK)});
    EXPECT_EQ(open(), 1);
    ASSERT_EQ(scripted_dialogs().shown.size(), 1u); // the warning box only
    EXPECT_EQ(gSystemBase->num3DSounds, 6u);

    scripted_dialogs_reset();
    sound_.enumerateDevices = nullptr; // a back end without a listing
    script({DlgClick(IDOK)});
    EXPECT_EQ(open(), 1);
    EXPECT_EQ(scripted_dialogs().shown.size(), 1u);
}

TEST_F(SoundDevice, AnEmptyListingEndsWithOne)
{
    // No steps are scripted because no box may appear: a listing that succeeds with no devices
    // ends silently, unlike one that fails.
    gListed = 0;
    EXPECT_EQ(open(), 1);
    EXPECT_TRUE(scripted_dialogs().shown.empty());
}

TEST(SoundDeviceGuid, IsTheSameForTheSameNameAndDiffersForAnother)
{
    uint8_t a[kSoundDeviceGuidSize], b[kSoundDeviceGuidSize], c[kSoundDeviceGuidSize];
    PLAT_SoundDeviceGuid("OpenAL Soft", a);
    PLAT_SoundDeviceGuid("OpenAL Soft", b);
    // Only a trailing space is added, and that is enough for another id.
    PLAT_SoundDeviceGuid("OpenAL Soft ", c);
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
    EXPECT_NE(std::memcmp(a, c, sizeof a), 0);
}

} // namespace
