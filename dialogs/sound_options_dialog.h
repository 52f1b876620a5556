#pragma once
// The sound options dialog: the music, effects and voice volumes, applied while the sliders move (Cancel
// does not take them back), the ship computer's verbose speech, and "Advanced" for the sound device
// dialog. OK asks the scripts to check the music volume again.

#include <cstdint>

#include "platform/os/os.h"

// Moves the effects slider to the value and, unless all sound is off, stores the value as the effects
// volume of the settings and of the audio device.
void DLG_ApplyFXVolume(PlatWindow window, int32_t value);
// OK ends it with 1, Cancel with 0.
intptr_t DLG_SoundOptionsProc(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t DLG_OpenSoundOptionsDialog(PlatWindow owner);
