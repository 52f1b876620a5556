#include "sound/audio_device.h"

#include <cstring>
#include <string>

#include "platform/cdaudio/cdaudio.h"
#include "platform/dsound/dsound.h"
#include "sound/movie_library.h"
#include "sound/sound_effect_base.h"
#include "sound/sound_library.h"
#include "system/services.h"

AudioDevice* gAudioDevice = nullptr;
SFXHardwareSlot gHardwareSlots[kHardwareSlots];
bool gSoundDeviceOpen = false;
bool gListener = false;
uint32_t gCDDevice = 0;
const char* gCDFolder = "cd";

namespace {

// The master volume found at open, restored at close; 1 = nothing saved.
int32_t gSavedPrimaryVolume = 1;
// The one virtual CD drive.
constexpr char kCDDriveLetter = 'd';

// The CD search: a single virtual drive, the folder of track files, stands for every CD-ROM drive.
void find_cd_drive()
{
    if (gSystemBase)
        gSystemBase->discDrive = static_cast<uint8_t>(kCDDriveLetter);
    char drive[3] = {kCDDriveLetter, ':', 0};
    CD_OpenDevice(drive);
}

struct DeviceSearch {
    const DeviceGuid* wanted;
    std::string name;
};

bool match_device(const uint8_t* guid, const char*, const char* name, void* context)
{
    auto* search = static_cast<DeviceSearch*>(context);
    if (!guid || !name || std::memcmp(guid, search->wanted->bytes, kSoundDeviceGuidSize) != 0)
        return true;
    search->name = name;
    return false;
}

// The chosen device (by its id in the settings), or the default one when none is chosen or the chosen
// one is not listed any more.
bool open_sound_device()
{
    const WaveFormat& format = gDeviceSettings.primaryWaveFormat;
    const uint32_t rate = format.samplesPerSecond ? format.samplesPerSecond : 22050;
    DeviceSearch search {gDeviceSettings.directSoundGuid, {}};
    if (search.wanted && gSound->enumerateDevices)
        gSound->enumerateDevices(match_device, &search);
    return gSound->open(search.name.empty() ? nullptr : search.name.c_str(), rate);
}

} // namespace

AudioDevice* SFX_OpenAudioDevice(uint32_t audioFlags)
{
    auto* device = static_cast<AudioDevice*>(SYS_AllocMem(sizeof(AudioDevice), MEMF_CLEAR));
    if (!device)
        return nullptr;
    device->flags = audioFlags;
    device->effectsVolume = gSystemBase ? gSystemBase->effectsVolume : 255;
    // A device opened again under a living sound effect base keeps answering the CD's waiting script.
    device->completion = gSoundEffectBase ? CD_NotifyTrackEnd : nullptr;
    gAudioDevice = device;
    std::memset(gHardwareSlots, 0, sizeof(gHardwareSlots));
    if (!(audioFlags & AUDF_MUSIC_OFF) && (audioFlags & AUDF_CD))
        find_cd_drive();
    if (audioFlags & AUDF_EFFECTS_OFF)
        return device;
    // Any failure of the sound device switches effects off; the program goes on without them.
    if (!open_sound_device()) {
        device->flags &= ~(AUDF_EFFECTS | AUDF_EFFECTS_OFF);
        return device;
    }
    device->flags |= AUDF_DIRECTSOUND;
    gSoundDeviceOpen = true;
    int32_t found = 0;
    if (gSound->getPrimaryVolume(&found))
        gSavedPrimaryVolume = found;
    SFX_SetPrimaryVolume(255);
    gListener = gSound->setListenerFactors(2.0f, 0.001f, 4.5f, true);
    if (gListener) {
        const float origin[3] = {0, 0, 0};
        gListener = gSound->setListenerPosition(origin, true) && gSound->commitListener();
    }
    return device;
}

void SFX_CloseAudioDevice()
{
    if (!gAudioDevice)
        return;
    if (gSoundDeviceOpen) {
        if (gSavedPrimaryVolume <= 0)
            gSound->setPrimaryVolume(gSavedPrimaryVolume);
        gSound->close();
    }
    gSavedPrimaryVolume = 1;
    gSoundDeviceOpen = false;
    gListener = false;
    if (gCDDevice) {
        CD_StopDevice();
        CD_CloseDevice();
    }
    SYS_FreeMem(gAudioDevice, sizeof(AudioDevice));
    gAudioDevice = nullptr;
}

void SFX_SetPrimaryVolume(int16_t v)
{
    if (!gAudioDevice || !(gAudioDevice->flags & AUDF_EFFECTS) || !gSoundDeviceOpen)
        return;
    // Out-of-range script values stay inside the device's range (0 dB at most).
    int32_t millibels = static_cast<int16_t>(v * 6 - 1536);
    if (millibels > 0)
        millibels = 0;
    gSound->setPrimaryVolume(millibels);
}

int32_t SFX_SetListenerPosition(int32_t x, int32_t y, int32_t z, int32_t deferred)
{
    if (!gListener)
        return 0;
    const float p[3] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    return gSound->setListenerPosition(p, deferred & 1) ? 1 : 0;
}

int32_t SFX_SetListenerVelocity(int32_t x, int32_t y, int32_t z, int32_t deferred)
{
    if (!gListener)
        return 0;
    const float v[3] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    return gSound->setListenerVelocity(v, deferred & 1) ? 1 : 0;
}

int32_t SFX_SetListenerOrientation(const int32_t front[3], const int32_t top[3], int32_t deferred)
{
    if (!gListener)
        return 0;
    float f[3], t[3];
    for (int i = 0; i < 3; ++i) {
        f[i] = static_cast<float>(front[i]) / 65536.0f;
        t[i] = static_cast<float>(top[i]) / 65536.0f;
    }
    return gSound->setListenerOrientation(f, t, deferred & 1) ? 1 : 0;
}

int32_t SFX_CommitListener()
{
    if (!gListener)
        return 0;
    return gSound->commitListener() ? 1 : 0;
}

int32_t CD_OpenDevice(const char* drive)
{
    CD_CloseDevice();
    // The drive letter names the virtual disc; there is only the one.
    if (!drive || std::strlen(drive) != 2 || drive[1] != ':')
        return 0;
    gCDDevice = gCdAudio->open(gCDFolder);
    return gCDDevice ? 1 : 0;
}

int32_t CD_StopDevice()
{
    if (!gCDDevice)
        return 0;
    return gCdAudio->stop(gCDDevice) ? 1 : 0;
}

void CD_CloseDevice()
{
    if (gCDDevice)
        gCdAudio->close(gCDDevice);
    gCDDevice = 0;
}

void P_PrepareInterruption()
{
    MOV_StopAllMovies();
}
