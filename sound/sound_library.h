#pragma once
// The SFX_ and CD_ script library (slot 12, 35 functions), the music-module slots and CD audio: one
// track of the CD plays at a time and answers the script that started it when it ends.

#include <cstdint>

constexpr int32_t kSFXFunctionCount = 35;
// SFX_ExportPrivateInfo keys.
constexpr int32_t kInfoModuleSlots = 1204;
constexpr int32_t kInfoLoadedModules = 1205;
constexpr int32_t kInfoCachedSamples = 1206;

constexpr int kSFXArguments = 6; // the most any function takes

// Runs library function `index` with the arguments of the script's call; always 1.
int32_t SFX_Dispatch(int32_t callerSlot, int32_t callerHandle, int32_t index, int32_t count, int32_t* args);
// The same with the argument values read (kSFXArguments of them). An index outside the table answers 0
// with a script error.
int32_t SFX_CallFunction(int32_t callerSlot, int32_t callerHandle, int32_t index, const int32_t* args);
// With caller slot 0 the handle is the module slot to fill and nothing is answered.
void SFX_LoadMOD(int32_t callerSlot, int32_t callerHandle, const char* name);
void SFX_PlayMOD(int32_t callerSlot, int32_t callerHandle, int32_t slot);
// Frees the name copy of module slot 1..10.
void SFX_FreeModuleName(int32_t slot);
// Starts CD track 1..99: 1 when the device took the play command (or refused it), 0 without a device.
int32_t CD_StartTrack(int32_t track);
// The audio device's CD completion callback: the waiting script is answered 1.
void CD_NotifyTrackEnd();
void CD_Stop(int32_t callerSlot, int32_t callerHandle);
void CD_PlayTrack(int32_t callerSlot, int32_t callerHandle, int32_t track);
// Milliseconds, or 0 (the device is closed on failure).
int32_t CD_GetTrackLength(int32_t track);
int32_t CD_GetNumTracks();
void CD_SetVolume(int32_t v);
