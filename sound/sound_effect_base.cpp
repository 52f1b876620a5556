#include "sound/sound_effect_base.h"

#include "script/services.h"
#include "system/services.h"

SoundEffectBase* gSoundEffectBase = nullptr;

SoundEffectBase* SFX_OpenSoundEffectBase()
{
    auto* base = static_cast<SoundEffectBase*>(SYS_AllocMem(sizeof(SoundEffectBase), MEMF_CLEAR));
    if (!base)
        return nullptr;
    SYS_InitList(&base->samples);
    base->speechOff = gDeviceSettings.shipComputerSpeech ? 0 : 1;
    if (gStoryBase)
        gStoryBase->slots[SLOT_SFX] = {SFX_Dispatch, nullptr, nullptr, kSFXNames};
    gSoundEffectBase = base;
    return base;
}

void SFX_CloseSoundEffectBase()
{
    if (!gSoundEffectBase)
        return;
    SYS_FreeMem(gSoundEffectBase, sizeof(SoundEffectBase));
    gSoundEffectBase = nullptr;
}

int32_t SFX_ShipSpeechOff()
{
    return gSoundEffectBase ? (gSoundEffectBase->speechOff & 1) : -1;
}

// First form of the SFX_ and CD_ library: every function answers 0 with a script error.
int32_t SFX_Dispatch(int32_t callerSlot, int32_t callerHandle, int32_t, int32_t, int32_t*)
{
    return SE_AnswerError(callerSlot, callerHandle);
}

// First form: no sample is cached and no channel plays yet.
void SFX_FreeAllSamples(int32_t) { }
void SFX_UpdateChannels() { }

// First form: no sample plays yet.
int32_t SFX_StopChannelSample(int32_t, int32_t)
{
    return 0;
}

SFXCacheNode* SFX_FindCachedSample(int32_t id)
{
    if (!gSoundEffectBase)
        return nullptr;
    for (ListNode* node = SYS_FirstNode(&gSoundEffectBase->samples); node; node = SYS_NextNode(node)) {
        auto* cached = reinterpret_cast<SFXCacheNode*>(node);
        if (cached->id == id && cached->sample)
            return cached;
    }
    return nullptr;
}

// First form: the numbered sound table comes with the sample code; until it exists no effect holds a
// cached sample.
void SFX_FreeTableSamples() { }
