/*
 * Holds the device settings as globals and owns the GUID and text copies that their pointers lead
 * to. Both setters free the old copy before making the new one, so running out of memory leaves
 * the slot empty, not with its old value. Going back to the defaults frees the copies first and
 * then overwrites the whole record.
 */
#include "system/device_settings.h"

#include <cstring>

#include "system/memory.h"

DeviceSettings gDeviceSettings = {};
int16_t gDisplayDeviceIndex = -1;
int16_t gD3DDriverIndex = -1;
uint16_t gGammaRamp[kGammaChannels][kGammaEntries] = {};

namespace {
// PCM, stereo, 22,050 samples per second of 16 bits.
constexpr WaveFormat kDefaultWaveFormat = {1, 2, 22050, 88200, 4, 16, 0};
constexpr uint32_t kDefaultSpeakerConfig = 4;
constexpr int32_t kDefaultDeadZone = 20;
constexpr int32_t kDefaultForceFeedbackGain = 2;

void free_guid(DeviceGuid** slot)
{
    if (*slot)
        SYS_FreeMem(*slot, sizeof(DeviceGuid));
    *slot = nullptr;
}

} // namespace

// The old copy is gone before the new bytes are read, so bytes must not point into the copy that
// the slot holds.
int32_t SYS_SetDeviceGuid(DeviceGuid** slot, const uint8_t* bytes)
{
    free_guid(slot);
    if (!bytes)
        return 1;
    auto* copy = static_cast<DeviceGuid*>(SYS_AllocMem(sizeof(DeviceGuid), 0));
    if (!copy)
        return 0;
    std::memcpy(copy->bytes, bytes, kGuidSize);
    *slot = copy;
    return 1;
}

int32_t SYS_SetSettingText(char** slot, const char* text)
{
    SYS_FreeText(slot);
    if (!text)
        return 1;
    *slot = SYS_CopyText(text);
    return *slot ? 1 : 0;
}

void SYS_FreeDeviceSettings()
{
    free_guid(&gDeviceSettings.directSoundGuid);
    free_guid(&gDeviceSettings.joystickGuid);
    free_guid(&gDeviceSettings.serviceProvider);
    SYS_FreeText(&gDeviceSettings.playerName);
    SYS_FreeText(&gDeviceSettings.sessionName);
}

void SYS_SetDefaultDeviceSettings()
{
    // Must come before the record is cleared: clearing wipes the five owning pointers, and their
    // blocks could then no longer be freed.
    SYS_FreeDeviceSettings();
    gDeviceSettings = {};
    gDeviceSettings.primaryWaveFormat = kDefaultWaveFormat;
    gDeviceSettings.speakerConfig = kDefaultSpeakerConfig;
    gDeviceSettings.joystickDeadZone = kDefaultDeadZone;
    gDeviceSettings.forceFeedbackGain = kDefaultForceFeedbackGain;
    gDeviceSettings.textureFormat = -1;
    gDeviceSettings.texture2Format = 0;
    gDeviceSettings.playerShip = 0;
    gDeviceSettings.shipComputerSpeech = 1;
    gDeviceSettings.referenceCdTrackLength = 0;
    gDisplayDeviceIndex = -1;
    gD3DDriverIndex = -1;
    std::memset(gGammaRamp, 0, sizeof gGammaRamp);
}
