#pragma once
// Numbered effects and speech: ids 0..999 are sound effects ("S/%03d") with a table of priority,
// volume and flags; negative ids are spoken texts ("T/%06d" of the magnitude) without an entry.

#include <cstdint>

struct B3DInstance;

// Entry flags.
constexpr uint32_t SNDF_LOOP = 0x01;
constexpr uint32_t SNDF_3D = 0x20;
constexpr uint32_t SNDF_ONESHOT = 0x40;

struct SFXSoundEntry {
    int32_t priority;
    int32_t volume; // negative: 255; above 255 louder than full and audible further
    uint32_t flags;
    bool cached; // loaded once through the table
};

// The entry of the id, or none.
SFXSoundEntry* SFX_SoundEntry(int32_t id);
// Makes sure the numbered sample is in the sample list; with the answer flag answers the caller 1 or 0.
void SFX_LoadSample(int32_t callerSlot, int32_t callerHandle, int32_t id, int32_t answerFlag);
// Plays a numbered effect where nothing waits for it: 1 once it was handed on, 0 when it does not load.
int32_t SFX_PlayEffect(int16_t id, int32_t pan);
// Plays a numbered effect at an instance, heard from the camera; the channel or -1.
int32_t SFX_PlayEffectAt(int32_t id, const B3DInstance* instance, const B3DInstance* camera);
// The pan 32..96 of a place relative to the camera (64 at the camera) and the volume 1..255 at its
// distance, of a base volume.
int32_t SFX_PanAt(const int32_t delta[3], const int32_t cameraRow[3]);
int32_t SFX_VolumeAt(int32_t baseVolume, const int32_t delta[3]);
// Before the audio device closes for a re-open: every table effect with a cached sample is stopped on
// its channels and its sample freed, and the table forgets it. Nothing without an audio device.
void SFX_FreeTableSamples();
