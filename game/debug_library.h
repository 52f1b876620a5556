#pragma once
// The D_ library of registry slot 7: memory statistics, the debug mask, screenshots and a few private
// values.

#include <cstdint>

// Keys of "D_ExportPrivateInfo" (its low 16 bits are the key).
constexpr int32_t DPI_SCREEN_RESERVED22 = 307; // the first reserved byte of the visible screen bitmap
constexpr int32_t DPI_SCREEN_RESERVED23 = 308; // the second one
constexpr int32_t DPI_SOUND_EFFECTS_ON = 1202; // 1 while the sound device plays effects
constexpr int32_t DPI_MUSIC_ON = 1203; // 1 while the sound device plays music

// What "D_MaxMem" answers.
constexpr int32_t kDebugMaxMem = 1024;

int32_t D_Dispatch(int32_t callerSlot, int32_t callerHandle, int32_t index, int32_t count, int32_t* args);
