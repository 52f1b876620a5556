/*
 * Shows the volumes and the speech choice, and applies a volume the moment its slider moves.
 * DLG_SoundOptionsProc fills the controls through init when the window is made, passes scroll
 * messages to slider_moved and ends the dialog from its buttons. The same setters serve the
 * filling and the moving, so opening the dialog already sends the stored music volume on to the
 * sound code. The speech choice alone waits for OK.
 */
#include "dialogs/sound_options_dialog.h"

#include "dialogs/dialog_manager.h"
#include "dialogs/layouts.h"
#include "dialogs/modal_dialogs.h"
#include "dialogs/sound_device_dialog.h"
#include "script/services.h"
#include "sound/services.h"
#include "system/services.h"

namespace {

constexpr int32_t kVolumeMaximum = 255;
// The script object the engine's requests are started on.
constexpr int32_t kScriptSystemObject = 1;

// True without an audio device, or with AUDF_MUSIC_OFF set on it. The pointer is tested first, so
// the flags are not read through null and DLG_ApplyFXVolume may write to the device once this is
// false.
bool all_sound_off()
{
    return !gAudioDevice || (gAudioDevice->flags & AUDF_MUSIC_OFF);
}

void set_slider(PlatWindow window, int32_t id, int32_t value)
{
    SendDlgItemMessage(window, id, TBM_SETPOS, 1, value);
}

int32_t slider(PlatWindow window, int32_t id)
{
    return static_cast<int32_t>(SendDlgItemMessage(window, id, TBM_GETPOS, 0, 0));
}

void set_music(PlatWindow window, int32_t value)
{
    set_slider(window, IDC_MUSIC_VOLUME, value);
    SFX_SetMODVolume(static_cast<int16_t>(value));
}

// The slider moves even when all sound is off; just the call to the sound code is held back.
void set_voice(PlatWindow window, int32_t value)
{
    set_slider(window, IDC_VOICE_VOLUME, value);
    if (!all_sound_off())
        SFX_SetVoiceVolume(static_cast<int16_t>(value));
}

// The ship computer is terse when bit 0 of the sound effect base's flags is set; without the base, the
// setting itself is shown and changed.
bool verbose()
{
    if (gSoundEffectBase)
        return !(gSoundEffectBase->flags & SFXF_SPEECH_OFF);
    return gDeviceSettings.shipComputerSpeech != 0;
}

void set_verbose(bool on)
{
    if (!gSoundEffectBase) {
        gDeviceSettings.shipComputerSpeech = on ? 1 : 0;
        return;
    }
    // The flag is the opposite of the check box: ticked clears it, unticked sets it. With the base
    // present the stored setting keeps its value.
    if (on)
        gSoundEffectBase->flags &= ~SFXF_SPEECH_OFF;
    else
        gSoundEffectBase->flags |= SFXF_SPEECH_OFF;
}

void init(PlatWindow window)
{
    gDialogWindow = window;
    for (int32_t id : {IDC_MUSIC_VOLUME, IDC_EFFECTS_VOLUME, IDC_VOICE_VOLUME}) {
        // The high word is the top of the range and the low word the bottom: 255 << 16 is
        // 0xFF0000, which gives 0 to 255.
        SendDlgItemMessage(window, id, TBM_SETRANGE, 1, static_cast<intptr_t>(kVolumeMaximum) << 16);
        SendDlgItemMessage(window, id, TBM_SETPAGESIZE, 0, 1);
    }
    set_music(window, gSystemBase->musicVolume);
    DLG_ApplyFXVolume(window, gSystemBase->effectsVolume);
    set_voice(window, gSystemBase->voiceVolume);
    CheckDlgButton(window, IDC_VERBOSE_SHIPCOMPUTER, verbose() ? BST_CHECKED : BST_UNCHECKED);
}

void slider_moved(PlatWindow window, PlatWindow control)
{
    // The message tells the sliders apart by window handle alone. Setting a position sends no new
    // scroll message, so the setters can move the slider again without a loop.
    if (control == GetDlgItem(window, IDC_MUSIC_VOLUME))
        set_music(window, slider(window, IDC_MUSIC_VOLUME));
    else if (control == GetDlgItem(window, IDC_EFFECTS_VOLUME))
        DLG_ApplyFXVolume(window, slider(window, IDC_EFFECTS_VOLUME));
    else if (control == GetDlgItem(window, IDC_VOICE_VOLUME))
        set_voice(window, slider(window, IDC_VOICE_VOLUME));
}

void end(PlatWindow window, intptr_t result)
{
    gDialogOpen = 0;
    EndDialog(window, result);
}

} // namespace

void DLG_ApplyFXVolume(PlatWindow window, int32_t value)
{
    set_slider(window, IDC_EFFECTS_VOLUME, value);
    if (all_sound_off())
        return;
    gSystemBase->effectsVolume = value;
    gAudioDevice->effectsVolume = value;
}

intptr_t DLG_SoundOptionsProc(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        init(window);
        return 1;
    case WM_HSCROLL:
        slider_moved(window, static_cast<PlatWindow>(lParam));
        return 1;
    case WM_COMMAND:
        if (HIWORD(wParam) != BN_CLICKED)
            return 0;
        switch (static_cast<int32_t>(LOWORD(wParam))) {
        case IDOK:
            set_verbose(IsDlgButtonChecked(window, IDC_VERBOSE_SHIPCOMPUTER) != 0);
            SE_CallFunction(0, 0, kScriptSystemObject, "CheckMusicVolume", 1, 0);
            end(window, 1);
            return 1;
        case IDCANCEL:
            // The check box is not read here, so a change to it is dropped.
            end(window, 0);
            return 1;
        case IDC_SOUND_ADVANCED:
            DLG_OpenSoundDevice(window);
            return 1;
        default:
            return 0;
        }
    default:
        return DLG_HandleActivateApp(window, message, wParam, lParam);
    }
}

intptr_t DLG_OpenSoundOptionsDialog(PlatWindow owner)
{
    gAppActive = 0;
    return DLG_RunModal(
        DLG_TemplateFor(kTemplateSoundOptions, kTemplateSoundOptionsGerman), owner, DLG_SoundOptionsProc);
}
