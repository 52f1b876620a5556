#pragma once
// The sound device dialog: the output device, the output format, the speaker set-up, positional sound
// with its most simultaneous sounds and, in the English layout, the music source. OK writes the choices
// into the settings; they take effect when the audio device next opens (no re-open is asked for).

#include <cstdint>

#include "platform/os/os.h"

constexpr uint32_t kAudioMidiMusic = 0x40;
constexpr uint32_t kAudioCdMusic = 0x80;
// The most characters read from the count's edit.
constexpr int32_t kSoundCountTextLength = 90;

// The listing's callback: adds the device's description to the list with a copy of its id (none for
// the default device). Answers true (go on) in every case.
bool DLG_AddSoundDriver(const uint8_t* guid, const char* description, const char* name, void* list);
// OK ends it with 0, Cancel with 1.
intptr_t DLG_SoundDeviceProc(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t DLG_OpenSoundDevice(PlatWindow owner);
