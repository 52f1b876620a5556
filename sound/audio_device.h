#pragma once
// The audio device: the one sound device of the program with its master volume and 3-D listener, the
// CD-audio device, and the record whose flags every sound operation consults first.

#include <cstdint>

struct SFXBufferSet;

// Audio flags beyond the settings' own (system/system_base.h).
constexpr uint32_t AUDF_MIDI = 0x040;
constexpr uint32_t AUDF_CD = 0x080;
constexpr uint32_t AUDF_A3D = 0x200;
constexpr uint32_t AUDF_DIRECTSOUND = 0x400;
constexpr uint32_t AUDF_STREAMED_MUSIC = 0x800;

constexpr int kHardwareSlots = 32;

struct AudioDevice {
    uint32_t flags;
    int32_t effectsVolume; // 0..255; scales every effect
    void (*completion)(); // called when a CD track has played to its end
};

// For channel n: the buffer set and the buffer of it that sounds for the channel.
struct SFXHardwareSlot {
    SFXBufferSet* set; // null: nothing bound
    uint16_t index;
};

extern AudioDevice* gAudioDevice;
extern SFXHardwareSlot gHardwareSlots[kHardwareSlots];
// Whether the sound device is open, and whether it has a listener for positional sound.
extern bool gSoundDeviceOpen;
extern bool gListener;
// The open CD-audio device, 0 = none.
extern uint32_t gCDDevice;
// The folder whose numbered track files make the CD ("cd" in the data root).
extern const char* gCDFolder;

// Opens the devices; null only when memory ran out. Without a usable sound device the record comes back
// with the effect flags 0x001 and 0x004 cleared.
AudioDevice* SFX_OpenAudioDevice(uint32_t audioFlags);
void SFX_CloseAudioDevice();
// v 0..255.
void SFX_SetPrimaryVolume(int16_t v);
// Listener settings; bit 0 of `deferred` defers them to the commit. 1 on success, 0 without a listener.
int32_t SFX_SetListenerPosition(int32_t x, int32_t y, int32_t z, int32_t deferred);
int32_t SFX_SetListenerVelocity(int32_t x, int32_t y, int32_t z, int32_t deferred);
// Front and top vectors in 16.16.
int32_t SFX_SetListenerOrientation(const int32_t front[3], const int32_t top[3], int32_t deferred);
int32_t SFX_CommitListener();
// Opens the CD of the drive ("d:"): 1 when open.
int32_t CD_OpenDevice(const char* drive);
// Stops the CD; 1 when a device is open and stopped, else 0.
int32_t CD_StopDevice();
// Closes the CD device.
void CD_CloseDevice();
// Stops every movie before a save, a load, the end of a flight and a loss of the focus.
void P_PrepareInterruption();
