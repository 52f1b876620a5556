#pragma once
// The device settings that the settings record's defaults and the stored settings give to the sound,
// input, screen and renderer code, and that the option dialogs change. They live here so that the
// settings code needs none of those subsystems; each reads what it needs when it opens.

#include <cstdint>

// The primary sound format, stored as an 18-byte wave-format record.
struct WaveFormat {
    uint16_t formatTag; // 1 = PCM
    uint16_t channels;
    uint32_t samplesPerSecond;
    uint32_t bytesPerSecond;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t extraSize;
};

constexpr uint32_t kGuidSize = 16;

// A device or service GUID as its 16 stored bytes.
struct DeviceGuid {
    uint8_t bytes[kGuidSize];
};

struct DeviceSettings {
    WaveFormat primaryWaveFormat;
    uint32_t speakerConfig;
    DeviceGuid* directSoundGuid; // the chosen DirectSound driver, or null for the default one
    DeviceGuid* joystickGuid; // the chosen joystick, or null
    int32_t joystickDeadZone;
    int32_t forceFeedbackGain; // preset number
    int32_t textureFormat; // index of the texture format, -1 to choose one
    int32_t texture2Format;
    char* playerName; // or null
    char* sessionName; // the name of a network game, or null
    DeviceGuid* serviceProvider; // network service provider, or null
    int32_t playerShip;
    int32_t shipComputerSpeech; // 1 the ship computer speaks, 0 it keeps quiet
    uint32_t referenceCdTrackLength; // ms; 0 = none
};

constexpr int kGammaChannels = 3;
constexpr int kGammaEntries = 256;

extern DeviceSettings gDeviceSettings;
// Index of the chosen display device, -1 to choose one.
extern int16_t gDisplayDeviceIndex;
// Index of the chosen Direct3D device, -1 to choose one.
extern int16_t gD3DDriverIndex;
// The wanted gamma ramp, red, green and blue; all zero means none wanted.
extern uint16_t gGammaRamp[kGammaChannels][kGammaEntries];

// The defaults of a fresh start; frees the copies held from before.
void SYS_SetDefaultDeviceSettings();
// Frees every GUID and text copy and clears them.
void SYS_FreeDeviceSettings();
// Replaces a GUID copy: a copy of the 16 bytes, or none for null; answers 0 when no memory was left.
int32_t SYS_SetDeviceGuid(DeviceGuid** slot, const uint8_t* bytes);
// Replaces a text copy: a copy of the text, or none for null; answers 0 when no memory was left.
int32_t SYS_SetSettingText(char** slot, const char* text);
