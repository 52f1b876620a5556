#include "sound/audio_device.h"

#include "system/services.h"

// First form: the record with its flags; the device itself comes with the sound code.

AudioDevice* gAudioDevice = nullptr;

AudioDevice* SFX_OpenAudioDevice(uint32_t audioFlags)
{
    auto* device = static_cast<AudioDevice*>(SYS_AllocMem(sizeof(AudioDevice), MEMF_CLEAR));
    if (!device)
        return nullptr;
    device->flags = audioFlags;
    device->completion = CD_NotifyTrackEnd;
    gAudioDevice = device;
    return device;
}

void SFX_CloseAudioDevice()
{
    if (!gAudioDevice)
        return;
    SYS_FreeMem(gAudioDevice, sizeof(AudioDevice));
    gAudioDevice = nullptr;
}

void CD_NotifyTrackEnd(int32_t) { }
void P_PrepareInterruption() { }
