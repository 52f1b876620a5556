#pragma once
// The sound effect base: the 32 prioritised channels, the cache of loaded samples, the per-frame channel
// scheduler on the game clock that answers the scripts waiting for their sounds, and the stops.

#include <cstdint>

#include "system/services.h"

struct SFXSample;

constexpr int kSoundChannels = 32;
constexpr int kModuleSlots = 10; // music-module slots 1..10

// A channel, or the pending request. End fields -1/-1: the channel never ends by time (looping).
struct SFXChannel {
    int32_t requesterSlot; // the library call to answer when it ends; 0/0 = nobody
    int32_t requesterHandle;
    int16_t endSecond; // 0..32,399 of the game clock
    int16_t endMillisecond;
    int16_t priority; // 0 = free
    uint16_t bufferIndex;
    int32_t sampleId; // negative: a spoken text
};

// One loaded sample of the sample list, newest first.
struct SFXCacheNode {
    ListNode link;
    SFXSample* sample; // or none
    int32_t id;
    uint32_t loadFlags;
};

struct SFXModuleSlot {
    bool loaded; // nothing plays modules, so no slot is ever loaded
    char* name; // a copy of the name given to SFX_LoadMOD, or none
    uint16_t attributes; // bit 2 keeps the slot when the samples are freed without `all`
};

struct SFXCDRequest {
    int32_t slot;
    int32_t handle;
    int32_t track;
};

// Flag bits of the base.
constexpr uint32_t SFXF_SPEECH_OFF = 0x1; // the ship computer keeps quiet

struct SoundEffectBase {
    ListHead samples;
    SFXChannel* channels[kSoundChannels];
    SFXChannel* pending;
    SFXModuleSlot modules[kModuleSlots + 1]; // index 1..10
    int16_t currentModule;
    int32_t panning; // non-zero swaps left and right of the sounds started
    uint32_t flags;
    int16_t language;
    SFXCDRequest cdRequest;
};

extern SoundEffectBase* gSoundEffectBase;

SoundEffectBase* SFX_OpenSoundEffectBase();
void SFX_CloseSoundEffectBase();
// The ship computer's speech switch: 1 silent, 0 speaking, -1 without a sound effect base.
int32_t SFX_ShipSpeechOff();
// Sound effects can play: on and not disabled.
bool SFX_EffectsOn();
// The per-frame channel scheduler: ends finished channels and answers the scripts waiting for them.
void SFX_UpdateChannels();
// The channel it plays on, or -1 (refused, pending, or not started). Length in bytes (0 the sample's,
// negative loops), rate in Hz (0 the sample's), volume 0..255 (0 the sample's), pan 1..128 (0 centre).
int32_t SFX_PlaySample(int32_t callerSlot, int32_t callerHandle, int32_t id, int32_t length, int32_t rate,
    int32_t volume, int32_t priority, int32_t pan);
int32_t SFX_StartOnChannel(int32_t callerSlot, int32_t callerHandle, int32_t id, SFXSample* sample,
    int32_t length, int32_t rate, int32_t channel, int32_t volume, int32_t priority, int32_t pan);
// The device layer: the buffer index 0..3 the sample sounds on, or -1. Length in samples or -1 to loop.
int32_t SFX_PlayOnChannel(
    SFXSample* sample, int32_t channel, int32_t length, int32_t rate, int32_t volume, int32_t pan);
// The buffer volume in millibels of an effect volume 0..255, scaled by the effects volume.
int32_t SFX_EffectVolume(int32_t volume);
// Unbinds the channel's buffer; stops it when `stop` is set.
void SFX_StopChannel(int32_t channel, int32_t stop);
// 1 when a channel played the id (its first such channel is finished), else 0.
int32_t SFX_StopSampleChannels(int32_t id);
void SFX_StopAllSamples();
void SFX_StopSampleIfPlaying(int32_t id);
// Answers 1 when the channel was busy with that sample; it is finished and its requester answered.
int32_t SFX_StopChannelSample(int32_t sample, int32_t channel);
int32_t SFX_IsSamplePlaying(int32_t id);
// Stops every channel and frees the cached samples and the music-module names; without `all` the
// module slots marked to stay survive.
void SFX_FreeAllSamples(int32_t all);
// Frees every cached sample that no busy channel plays.
void SFX_FreeIdleSamples();
// Unlinks every node of the id and frees its sample; answers 1 when one was found.
int32_t SFX_FreeCachedSample(int32_t id);
// The first node of the sample list that holds a loaded sample of the id, or none.
SFXCacheNode* SFX_FindCachedSample(int32_t id);
// The file name of a numbered sample: "S/%03d", or "T/%06d" of -id for a spoken text.
void SFX_SampleFileName(int32_t id, char* name, int size);
