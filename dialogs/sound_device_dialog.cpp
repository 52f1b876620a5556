/*
 * Lets the player choose the sound driver, output format, speakers, number of 3D sounds and music
 * source. At the start the procedure lists the drivers through the enumeration callback, fills the
 * sorted lists and selects what the device settings and the system base hold; OK writes the
 * choices back to both. Since sorting moves the rows, each carries its table index or value as
 * item data, and selections are read through that. The driver list is shared by all steps and has
 * to stay unchanged until the dialog ends, as the item data are indexes into it.
 */
#include "dialogs/sound_device_dialog.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "dialogs/dialog_manager.h"
#include "dialogs/layouts.h"
#include "dialogs/modal_dialogs.h"
#include "platform/dsound/dsound.h"
#include "script/services.h"
#include "system/services.h"

namespace {

constexpr int32_t kTextNoDrivers = 580;
constexpr int32_t kTextNoDriversCaption = 581;

// A driver without a GUID is the system's default device, which DirectSound reports with a null
// pointer; guid is then all zero and not to be used.
struct Driver {
    std::string description;
    bool hasGuid = false;
    std::array<uint8_t, kSoundDeviceGuidSize> guid {};
};

// The devices listed for the open dialog; a row's data is its index here.
std::vector<Driver> gDrivers;

// blockAlign is the bytes of one sample across all channels: stereo at 16 bits gives 2 * 16 / 8 =
// 4.
struct OutputFormat {
    const char* text;
    uint32_t rate;
    uint16_t channels, bits, blockAlign;
};

// In the list's sorted order; a row's data is the row number of the table.
constexpr OutputFormat kFormats[] = {
    {"44kHz, stereo 16bit", 44100, 2, 16, 4},
    {"22kHz, stereo 16bit", 22050, 2, 16, 4},
    {"22kHz, stereo 8bit", 22050, 2, 8, 2},
    {"22kHz, mono 8bit", 22050, 1, 8, 1},
};

// The value, not the position in the table, is what gDeviceSettings.speakerConfig stores.
struct Speakers {
    const char* text;
    uint32_t value;
};

constexpr Speakers kSpeakers[] = {
    {"My speakers are headphones.", 1},
    {"My speakers are monaural.", 2},
    {"My speakers are quadraphonic.", 3},
    {"My speakers are stereo.", 4},
    {"My speakers are surround sound.", 5},
};

struct Row {
    std::string text;
    intptr_t data;
};

// Adds the rows sorted by their text, letter case ignored, as a sorted list does.
void add_sorted(PlatWindow window, int32_t id, std::vector<Row> rows)
{
    // The stable sort keeps drivers with equal descriptions in the order they were enumerated.
    std::stable_sort(rows.begin(), rows.end(),
        [](const Row& a, const Row& b) { return strcasecmp(a.text.c_str(), b.text.c_str()) < 0; });
    for (const Row& row : rows) {
        // The list answers the position at which the text landed, and the data must go to that
        // row.
        const intptr_t at
            = SendDlgItemMessage(window, id, CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(row.text.c_str()));
        SendDlgItemMessage(window, id, CB_SETITEMDATA, static_cast<uintptr_t>(at), row.data);
    }
}

// Selects the first row whose data satisfies the test; answers whether one did.
template<typename Test> bool select_where(PlatWindow window, int32_t id, Test test)
{
    const intptr_t rows = SendDlgItemMessage(window, id, CB_GETCOUNT, 0, 0);
    for (intptr_t row = 0; row < rows; ++row)
        if (test(SendDlgItemMessage(window, id, CB_GETITEMDATA, static_cast<uintptr_t>(row), 0))) {
            SendDlgItemMessage(window, id, CB_SETCURSEL, static_cast<uintptr_t>(row), 0);
            return true;
        }
    // With no match the list's selection stays as it was, so the caller decides on a fallback.
    return false;
}

intptr_t selected_data(PlatWindow window, int32_t id)
{
    // CB_ERR stands for "nothing selected" and is passed on, as there is no row to ask for data.
    const intptr_t row = SendDlgItemMessage(window, id, CB_GETCURSEL, 0, 0);
    return row == CB_ERR ? CB_ERR
                         : SendDlgItemMessage(window, id, CB_GETITEMDATA, static_cast<uintptr_t>(row), 0);
}

bool stored_driver(intptr_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= gDrivers.size())
        return false;
    const Driver& d = gDrivers[static_cast<size_t>(index)];
    // A null stored GUID means the default device and matches only a driver without one; otherwise
    // all the GUID's bytes must agree.
    const DeviceGuid* stored = gDeviceSettings.directSoundGuid;
    if (!stored)
        return !d.hasGuid;
    return d.hasGuid && std::memcmp(stored->bytes, d.guid.data(), kSoundDeviceGuidSize) == 0;
}

void show_music(PlatWindow window)
{
    // This only enables or greys the two source buttons; their checks stay, and ok() ignores them
    // while music is off.
    const bool on = IsDlgButtonChecked(window, IDC_MUSIC) != 0;
    EnableWindow(GetDlgItem(window, IDC_CD_MUSIC), on);
    EnableWindow(GetDlgItem(window, IDC_MIDI_MUSIC), on);
}

void end(PlatWindow window, intptr_t result)
{
    gDrivers.clear();
    gDialogOpen = 0;
    EndDialog(window, result);
}

// Answers false when the enumeration fails, which also shows a message, or when it finds no
// driver; the procedure then ends the dialog with 1.
bool init(PlatWindow window)
{
    gDialogWindow = window;
    gDrivers.clear();
    if (!gSound->enumerateDevices || !gSound->enumerateDevices(DLG_AddSoundDriver, &gDrivers)) {
        // The application counts as active while the message box is up, and goes back to inactive
        // because the modal run is still on.
        gAppActive = 1;
        MessageBox(window, SE_GetTextString(kTextNoDrivers), SE_GetTextString(kTextNoDriversCaption),
            MB_OK | MB_ICONWARNING);
        gAppActive = 0;
        return false;
    }
    if (gDrivers.empty())
        return false;
    std::vector<Row> rows;
    for (size_t i = 0; i < gDrivers.size(); ++i)
        rows.push_back({gDrivers[i].description, static_cast<intptr_t>(i)});
    add_sorted(window, IDC_SOUND_DRIVER, rows);
    // A stored driver that is no longer present leaves the first row of the sorted list selected.
    if (!select_where(window, IDC_SOUND_DRIVER, stored_driver))
        SendDlgItemMessage(window, IDC_SOUND_DRIVER, CB_SETCURSEL, 0, 0);

    rows.clear();
    for (size_t i = 0; i < std::size(kFormats); ++i)
        rows.push_back({kFormats[i].text, static_cast<intptr_t>(i)});
    add_sorted(window, IDC_OUTPUT_FORMAT, rows);
    const WaveFormat& current = gDeviceSettings.primaryWaveFormat;
    const auto matches = [&](intptr_t i) {
        if (i < 0 || static_cast<size_t>(i) >= std::size(kFormats))
            return false;
        const OutputFormat& f = kFormats[i];
        return f.rate == current.samplesPerSecond && f.channels == current.channels
            && f.bits == current.bitsPerSample;
    };
    // A stored format outside the table, such as 48000 Hz, falls back to table row 0, 44100 Hz
    // stereo. The search goes by data because sorting by text puts the 44kHz row after the 22kHz
    // ones.
    if (!select_where(window, IDC_OUTPUT_FORMAT, matches))
        select_where(window, IDC_OUTPUT_FORMAT, [](intptr_t i) { return i == 0; });

    rows.clear();
    for (const Speakers& s : kSpeakers)
        rows.push_back({s.text, static_cast<intptr_t>(s.value)});
    add_sorted(window, IDC_SPEAKERS, rows);
    // There is no fallback here: an unknown stored value leaves the list without a selection, and
    // ok() then keeps that value.
    select_where(window, IDC_SPEAKERS,
        [](intptr_t v) { return v == static_cast<intptr_t>(gDeviceSettings.speakerConfig); });

    char count[16];
    std::snprintf(count, sizeof count, "%d", static_cast<int32_t>(gSystemBase->num3DSounds));
    SetDlgItemText(window, IDC_3D_SOUND_COUNT, count);
    const uint32_t flags = gSystemBase->audioFlags;
    CheckDlgButton(window, IDC_MIDI_MUSIC, flags & kAudioMidiMusic ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(window, IDC_CD_MUSIC, flags & kAudioCdMusic ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(window, IDC_3D_SOUND, flags & AUDF_3D ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(window, IDC_MUSIC, flags & AUDF_MUSIC ? BST_CHECKED : BST_UNCHECKED);
    // Has to follow the check of IDC_MUSIC, whose state it reads.
    show_music(window);
    return true;
}

void ok(PlatWindow window)
{
    const intptr_t driver = selected_data(window, IDC_SOUND_DRIVER);
    // The range test also turns away CB_ERR, so without a selection the stored driver stays.
    if (driver >= 0 && static_cast<size_t>(driver) < gDrivers.size()) {
        const Driver& d = gDrivers[static_cast<size_t>(driver)];
        SYS_SetDeviceGuid(&gDeviceSettings.directSoundGuid, d.hasGuid ? d.guid.data() : nullptr);
    }
    const intptr_t format = selected_data(window, IDC_OUTPUT_FORMAT);
    if (format >= 0 && static_cast<size_t>(format) < std::size(kFormats)) {
        const OutputFormat& f = kFormats[format];
        WaveFormat& w = gDeviceSettings.primaryWaveFormat;
        w.channels = f.channels;
        w.samplesPerSecond = f.rate;
        w.bitsPerSample = f.bits;
        w.blockAlign = f.blockAlign;
        // The rate times the bytes of one sample across the channels: 44100 * 2 * (16 / 8) =
        // 176400.
        w.bytesPerSecond = f.rate * f.channels * (f.bits / 8u);
    }
    // No speaker set-up chosen keeps the stored one.
    const intptr_t speakers = selected_data(window, IDC_SPEAKERS);
    if (speakers != CB_ERR)
        gDeviceSettings.speakerConfig = static_cast<uint32_t>(speakers);
    char text[kSoundCountTextLength + 1];
    GetDlgItemText(window, IDC_3D_SOUND_COUNT, text, sizeof text);
    // A count that is no number gives 0; one out of range the nearest end of 0..2^31-1.
    const long count = std::strtol(text, nullptr, 10);
    gSystemBase->num3DSounds = static_cast<uint32_t>(std::clamp<long>(count, 0, INT32_MAX));

    // A control the layout lacks leaves its bits as they are.
    uint32_t flags = gSystemBase->audioFlags & ~AUDF_3D;
    if (IsDlgButtonChecked(window, IDC_3D_SOUND))
        flags |= AUDF_3D;
    if (GetDlgItem(window, IDC_MUSIC)) {
        // All three bits are cleared before the checked ones are set. Switching music off thus
        // drops the CD or MIDI choice too, and the next opening shows neither checked.
        flags &= ~(AUDF_MUSIC | kAudioMidiMusic | kAudioCdMusic);
        if (IsDlgButtonChecked(window, IDC_MUSIC)) {
            flags |= AUDF_MUSIC;
            if (IsDlgButtonChecked(window, IDC_CD_MUSIC))
                flags |= kAudioCdMusic;
            if (IsDlgButtonChecked(window, IDC_MIDI_MUSIC))
                flags |= kAudioMidiMusic;
        }
    }
    gSystemBase->audioFlags = flags;
    // The result 0 stands for OK; cancelling and a failed start both give 1.
    end(window, 0);
}

} // namespace

// The enumeration calls this once for each device. It copies the text and GUID into the list
// passed as context, so no pointer of the caller is kept, and answers true to go on to the next
// device.
bool DLG_AddSoundDriver(const uint8_t* guid, const char* description, const char*, void* list)
{
    auto* drivers = static_cast<std::vector<Driver>*>(list);
    Driver d;
    d.description = description ? description : "";
    d.hasGuid = guid != nullptr;
    if (guid)
        std::memcpy(d.guid.data(), guid, kSoundDeviceGuidSize);
    drivers->push_back(std::move(d));
    return true;
}

intptr_t DLG_SoundDeviceProc(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == WM_INITDIALOG) {
        if (!init(window))
            end(window, 1);
        return 1;
    }
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        switch (static_cast<int32_t>(LOWORD(wParam))) {
        case IDC_MUSIC:
            show_music(window);
            return 1;
        case IDC_CD_MUSIC:
        case IDC_MIDI_MUSIC:
            // Checks the clicked source and clears the other. The call works on the id range from
            // first to last, so other buttons' ids must stay out of that range.
            CheckRadioButton(window, IDC_CD_MUSIC, IDC_MIDI_MUSIC, static_cast<int32_t>(LOWORD(wParam)));
            return 1;
        case IDC_SOUND_DEVICE_OK:
            ok(window);
            return 1;
        case IDC_SOUND_DEVICE_CANCEL:
        case IDCANCEL:
            end(window, 1);
            return 1;
        default:
            return 0;
        }
    }
    // Commands other than clicks end here with 0; the remaining messages go to the shared
    // activation handler.
    return message == WM_COMMAND ? 0 : DLG_HandleActivateApp(window, message, wParam, lParam);
}

intptr_t DLG_OpenSoundDevice(PlatWindow owner)
{
    gAppActive = 0;
    return DLG_RunModal(
        DLG_TemplateFor(kTemplateSoundDevice, kTemplateSoundDeviceGerman), owner, DLG_SoundDeviceProc);
}
