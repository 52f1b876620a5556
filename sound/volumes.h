#pragma once
// The four volumes of the settings (each 0..255) applied to the devices: master to the sound device,
// music to the CD audio (or the music movies), voice to the voice movies; the effects volume lives in
// the audio device and scales every effect.

#include <cstdint>

constexpr uint32_t MOVF_MUSIC = 0x80;
constexpr uint32_t MOVF_VOICE = 0x100;

// 1, or 0 when music is disabled (nothing changes then).
int32_t SFX_SetMasterVolume(int16_t v);
int32_t SFX_SetMODVolume(int16_t v);
// 1.
int32_t SFX_SetVoiceVolume(int16_t v);
// The millibels of a movie stream of volume v: v * 5000 / 256 - 5000.
int32_t SFX_StreamVolume(int32_t v);
// The 16-bit CD level of the music and master volumes: (music * master / 255) * 257.
uint32_t SFX_MusicLevel(int32_t music, int32_t master);
