#pragma once
// The sound effect base: samples, the 32 channels and the SFX_ and CD_ library.

#include <cstdint>

#include "system/services.h"

constexpr int kSoundChannels = 32;

struct SFXChannel {
    int32_t sampleId;
    int32_t playing;
};

// One loaded sample of the sample list, newest first.
struct SFXCacheNode {
    ListNode link;
    void* sample; // the loaded sample with its sound buffers, or none
    int32_t id;
    uint32_t loadFlags;
};

struct SoundEffectBase {
    ListHead samples;
    SFXChannel channels[kSoundChannels];
    SFXChannel request;
    int32_t language;
    int32_t panning;
    int32_t speechOff;
};

extern SoundEffectBase* gSoundEffectBase;

SoundEffectBase* SFX_OpenSoundEffectBase();
void SFX_CloseSoundEffectBase();
// The ship computer's speech switch of the settings: 1 silent, 0 speaking, -1 without a sound effect base.
int32_t SFX_ShipSpeechOff();
int32_t SFX_Dispatch(int32_t callerSlot, int32_t callerHandle, int32_t index, int32_t count, int32_t* args);
// Stops every channel and frees the cached samples and music-module names; without `all` the samples
// marked resident survive.
void SFX_FreeAllSamples(int32_t all);
// The per-frame channel scheduler: ends finished channels and answers the scripts waiting for them.
void SFX_UpdateChannels();
// Answers 1 when the channel was playing that sample; stops it and answers its waiting requester.
int32_t SFX_StopChannelSample(int32_t sample, int32_t channel);
// The first node of the sample list that holds a loaded sample of the id, or none.
SFXCacheNode* SFX_FindCachedSample(int32_t id);
// Before the audio device closes for a re-open: every effect of the numbered sound table that holds a
// cached sample is stopped on the channels that play it and its sample freed, and the table forgets it.
// Nothing without an audio device.
void SFX_FreeTableSamples();
