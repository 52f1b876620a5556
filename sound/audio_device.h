#pragma once
// The sound device: effects, 3-D listener and CD audio.

#include <cstdint>

struct AudioDevice {
    uint32_t flags;
    void (*completion)(int32_t value); // called when a CD track ends
    uint32_t mciDevices[2];
};

extern AudioDevice* gAudioDevice;

AudioDevice* SFX_OpenAudioDevice(uint32_t audioFlags);
void SFX_CloseAudioDevice();
void CD_NotifyTrackEnd(int32_t value);
// Pauses what plays while the program loses the focus.
void P_PrepareInterruption();
