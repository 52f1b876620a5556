/*
 * Carries out the numbered sound functions that scripts call. The arguments of a call are read
 * into a fixed array, a switch picks the function, and the calling script gets its answer through
 * SE_ReplyToCaller. Functions that load or play something or run the CD take the caller along and
 * answer it themselves, while the others leave a value that is answered once below the switch. A
 * started CD track leaves its caller waiting in the request of the shared sound effect base until
 * the track ends, is stopped or is replaced.
 */
#include "sound/sound_library.h"

#include <cstring>

#include "graphics2d/services.h"
#include "platform/cdaudio/cdaudio.h"
#include "script/services.h"
#include "sound/audio_device.h"
#include "sound/samples.h"
#include "sound/sound_effect_base.h"
#include "sound/sound_table.h"
#include "sound/volumes.h"

namespace {

// A missing audio device counts as music off, so code that passes this test may use gAudioDevice
// without a check of its own.
bool music_off()
{
    return !gAudioDevice || (gAudioDevice->flags & AUDF_MUSIC_OFF);
}

// Slot 0 is refused although the array has an element for it; 0 stands for "no slot" here and in
// currentModule.
bool valid_module(int32_t slot)
{
    return slot >= 1 && slot <= kModuleSlots;
}

// Reads gSoundEffectBase unchecked, so a caller must have tested it first, as SFX_PlayMOD and
// SFX_CallFunction do.
SFXModuleSlot* loaded_module(int32_t slot)
{
    if (music_off() || !valid_module(slot) || !gSoundEffectBase->modules[slot].loaded)
        return nullptr;
    return &gSoundEffectBase->modules[slot];
}

// Playing time in milliseconds at the sample's own rate, or -1 when it is not cached. 44,100 bytes
// at 2 bytes per sample and rate 22,050 give 22,050 samples, so 1000. The product is taken in 64
// bits because a long sample times 1000 would overflow 32.
int32_t sample_seconds_ms(int32_t id)
{
    const SFXCacheNode* node = SFX_FindCachedSample(id);
    if (!node)
        return -1;
    const SFXSample* s = node->sample;
    return static_cast<int32_t>(int64_t(s->totalLength / s->bytesPerSample) * 1000 / s->rate);
}

void answer_cd_request(int32_t value)
{
    SFXCDRequest& request = gSoundEffectBase->cdRequest;
    if (request.slot == 0)
        return;
    // The request is copied and cleared before the reply, so that a reply leading back here finds
    // nobody waiting and the script is answered once.
    const SFXCDRequest old = request;
    request = {};
    SE_ReplyToCaller(old.slot, old.handle, value);
}

int32_t count_loaded_modules()
{
    int32_t n = 0;
    for (int slot = 1; slot <= kModuleSlots; ++slot)
        n += gSoundEffectBase->modules[slot].loaded ? 1 : 0;
    return n;
}

// Counts nodes, not distinct ids.
int32_t count_cached_samples()
{
    int32_t n = 0;
    for (ListNode* node = SYS_FirstNode(&gSoundEffectBase->samples); node; node = SYS_NextNode(node))
        ++n;
    return n;
}

int32_t export_info(int32_t key)
{
    switch (key) {
    case kInfoModuleSlots:
        return kModuleSlots;
    case kInfoLoadedModules:
        return count_loaded_modules();
    case kInfoCachedSamples:
        return count_cached_samples();
    default:
        return 0;
    }
}

int32_t set_music_type(int32_t type)
{
    uint32_t& flags = gAudioDevice->flags;
    flags &= ~(AUDF_MIDI | AUDF_CD | AUDF_STREAMED_MUSIC);
    if (type == 1)
        flags |= AUDF_CD;
    else if (type == 2)
        flags |= AUDF_MIDI;
    else if (type == 3)
        flags |= AUDF_STREAMED_MUSIC;
    return 0;
}

} // namespace

void SFX_FreeModuleName(int32_t slot)
{
    if (!gSoundEffectBase || !valid_module(slot))
        return;
    SFXModuleSlot& module = gSoundEffectBase->modules[slot];
    // The size is worked out again from the text and has to match what SFX_LoadMOD allocated, so a
    // stored name must not be changed in length in place.
    if (module.name)
        SYS_FreeMem(module.name, static_cast<uint32_t>(std::strlen(module.name) + 1));
    module.name = nullptr;
}

// Stores a copy of the name and answers the slot number, or 0 on refusal; `loaded` is left as it
// is.
void SFX_LoadMOD(int32_t callerSlot, int32_t callerHandle, const char* name)
{
    auto reply = [&](int32_t value) {
        if (callerSlot != 0)
            SE_ReplyToCaller(callerSlot, callerHandle, value);
    };
    if (music_off() || !gSoundEffectBase || !name) {
        reply(0);
        return;
    }
    int32_t slot = 0;
    if (callerSlot == 0) {
        slot = valid_module(callerHandle) ? callerHandle : 0;
    } else {
        for (int k = 1; k <= kModuleSlots && slot == 0; ++k)
            if (!gSoundEffectBase->modules[k].loaded)
                slot = k;
    }
    if (slot == 0) {
        reply(0);
        return;
    }
    const uint32_t size = static_cast<uint32_t>(std::strlen(name) + 1);
    auto* copy = static_cast<char*>(SYS_AllocMem(size, 0));
    if (!copy) {
        reply(0);
        return;
    }
    // The copy is complete before the old name is freed, so a failed allocation keeps the old name
    // and `name` may even point at it.
    std::memcpy(copy, name, size);
    SFX_FreeModuleName(slot);
    gSoundEffectBase->modules[slot].name = copy;
    // Leaves bit 2 clear, so the slot is not kept when the samples are freed without `all`.
    gSoundEffectBase->modules[slot].attributes = 1;
    reply(slot);
}

// Only records the slot as the current one; a refused slot leaves the earlier choice in place.
void SFX_PlayMOD(int32_t callerSlot, int32_t callerHandle, int32_t slot)
{
    const bool made = gSoundEffectBase && loaded_module(slot);
    if (made)
        gSoundEffectBase->currentModule = static_cast<int16_t>(slot);
    if (callerSlot != 0)
        SE_ReplyToCaller(callerSlot, callerHandle, made ? 1 : 0);
}

int32_t CD_StartTrack(int32_t track)
{
    if (!gCDDevice)
        return 0;
    uint32_t msf = 0;
    // The length itself is not used; the query tests that the device can serve this track before
    // it is told to play.
    if (!gCdAudio->trackLength(gCDDevice, track, &msf)) {
        CD_CloseDevice();
        return 0;
    }
    const PlatWindow notify = gAudioDevice && gAudioDevice->completion ? gMainWindow : 0;
    if (!gCdAudio->play(gCDDevice, track, notify))
        CD_CloseDevice();
    return 1;
}

void CD_NotifyTrackEnd()
{
    if (!gSoundEffectBase)
        return;
    const SFXCDRequest& request = gSoundEffectBase->cdRequest;
    if (request.slot != 0 && request.handle != 0)
        answer_cd_request(1);
}

// Two scripts may be answered here: first the one waiting for the track, then the one that asked
// for the stop.
void CD_Stop(int32_t callerSlot, int32_t callerHandle)
{
    if (gSoundEffectBase)
        answer_cd_request(1);
    CD_StopDevice();
    SE_ReplyToCaller(callerSlot, callerHandle, 1);
}

void CD_PlayTrack(int32_t callerSlot, int32_t callerHandle, int32_t track)
{
    if (!gAudioDevice || !(gAudioDevice->flags & AUDF_CD) || !gSoundEffectBase) {
        SE_ReplyToCaller(callerSlot, callerHandle, 0);
        return;
    }
    // There is room for one request, so the script waiting for the previous track is answered
    // before the new one takes its place. On success the new caller gets no answer yet.
    answer_cd_request(1);
    if (CD_StartTrack(track) == 1)
        gSoundEffectBase->cdRequest = {callerSlot, callerHandle, track};
    else
        SE_ReplyToCaller(callerSlot, callerHandle, 0);
}

int32_t CD_GetTrackLength(int32_t track)
{
    uint32_t msf = 0;
    if (!gCDDevice)
        return 0;
    if (!gCdAudio->trackLength(gCDDevice, track, &msf)) {
        CD_CloseDevice();
        return 0;
    }
    return static_cast<int32_t>(PLAT_MsfToMilliseconds(msf));
}

int32_t CD_GetNumTracks()
{
    int32_t count = 0;
    if (!gCDDevice)
        return 0;
    if (!gCdAudio->trackCount(gCDDevice, &count)) {
        CD_CloseDevice();
        return 0;
    }
    return count;
}

void CD_SetVolume(int32_t v)
{
    // Clamping to 0..255 and multiplying by 257 spreads the volume over the full 16 bits: 0 stays
    // 0, 128 becomes 32,896 and 255 becomes 65,535.
    gCdAudio->setVolume(static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v) * 257);
}

// The argument count is ignored: six values are read whatever the function takes.
int32_t SFX_Dispatch(int32_t callerSlot, int32_t callerHandle, int32_t index, int32_t, int32_t* args)
{
    int32_t values[kSFXArguments];
    for (int k = 0; k < kSFXArguments; ++k)
        values[k] = SE_Arg(args, k + 1); // argument 1 is the first of the script's call
    return SFX_CallFunction(callerSlot, callerHandle, index, values);
}

int32_t SFX_CallFunction(int32_t callerSlot, int32_t callerHandle, int32_t index, const int32_t* args)
{
    // The cases below use these three objects without further tests, so this check has to come
    // first.
    if (index < 0 || index >= kSFXFunctionCount || !gSoundEffectBase || !gAudioDevice || !gSystemBase)
        return SE_AnswerError(callerSlot, callerHandle);
    auto arg = [&](int k) { return args[k]; };
    // Keeps the low 16 bits only, so 70,000 arrives as 4,464.
    auto arg16 = [&](int k) { return static_cast<int16_t>(arg(k)); };
    SoundEffectBase* base = gSoundEffectBase;
    // Stays 0 unless a case sets it, which is also the answer of the setters that just break.
    int32_t answer = 0;
    switch (index) {
    case 0:
        // SFX_LoadSample answers the script; leaving by `break` would answer it a second time.
        SFX_LoadSample(callerSlot, callerHandle, arg(0), 1);
        return 1;
    case 1: {
        // The script's rate is multiplied by 4: 5,512 becomes 22,048. Zero, negative values and
        // values too large to multiply become 0, the sample's own rate.
        const int32_t rate = arg(2);
        // A negative length other than -1 loops as -1 does.
        const int32_t length = arg(1) < 0 ? -1 : arg(1);
        SFX_PlaySample(callerSlot, callerHandle, arg(0), length,
            rate > 0 && rate < (INT32_MAX / 4) ? rate * 4 : 0, arg(3), arg(4), arg(5));
        return 1;
    }
    case 2:
        SFX_LoadMOD(callerSlot, callerHandle, SE_GetStringText(arg(0)));
        return 1;
    case 3:
        SFX_PlayMOD(callerSlot, callerHandle, arg(0));
        return 1;
    case 4:
        if (!music_off()) {
            base->currentModule = 0;
            answer = 1;
        }
        break;
    case 5:
        if (SFXModuleSlot* module = loaded_module(arg(0))) {
            module->loaded = false;
            SFX_FreeModuleName(arg(0));
            answer = 1;
        }
        break;
    case 6:
        if (!music_off()) {
            // Both copies are set together; function 28 reads back the one in gSystemBase.
            gSystemBase->effectsVolume = arg16(0);
            gAudioDevice->effectsVolume = arg16(0);
            answer = 1;
        }
        break;
    case 7:
        answer = SFX_SetMODVolume(arg16(0));
        break;
    case 8:
        if (const SFXCacheNode* node = SFX_FindCachedSample(arg(0)))
            answer = static_cast<int32_t>(node->sample->totalLength / 1024);
        break;
    case 9:
        answer = SFX_StopSampleChannels(arg(0));
        break;
    case 10:
        answer = SFX_IsSamplePlaying(arg(0));
        break;
    case 11:
        answer = SFX_FreeCachedSample(arg(0));
        break;
    case 12:
        answer = SFX_SetMasterVolume(arg16(0));
        break;
    case 13:
        answer = music_off() ? 0 : gSystemBase->masterVolume;
        break;
    case 14:
        if (SFXModuleSlot* module = loaded_module(arg(0))) {
            module->attributes = static_cast<uint16_t>(arg(1));
            answer = 1;
        }
        break;
    case 15:
        if (const SFXModuleSlot* module = loaded_module(arg(0)))
            answer = module->attributes;
        break;
    case 16:
        // Functions 16 and 17 split one time in two: 2,350 ms answers 2 here and 350 there. A
        // sample that is not cached answers 0 to both.
        answer = sample_seconds_ms(arg(0)) < 0 ? 0 : sample_seconds_ms(arg(0)) / 1000;
        break;
    case 17:
        answer = sample_seconds_ms(arg(0)) < 0 ? 0 : sample_seconds_ms(arg(0)) % 1000;
        break;
    case 18:
        break;
    case 19:
        answer = export_info(arg16(0));
        break;
    case 20:
        base->panning = arg16(0);
        answer = 1;
        break;
    case 21:
        answer = base->panning;
        break;
    case 22:
        CD_Stop(callerSlot, callerHandle);
        return 1;
    case 23:
        CD_PlayTrack(callerSlot, callerHandle, arg(0));
        return 1;
    case 24:
        CD_SetVolume(arg(0));
        answer = 1;
        break;
    case 25:
        answer = CD_GetNumTracks();
        break;
    case 26:
        answer = CD_GetTrackLength(arg(0));
        break;
    case 27:
        answer = gSystemBase->musicVolume;
        break;
    case 28:
        answer = gSystemBase->effectsVolume;
        break;
    case 29:
        answer = static_cast<int32_t>(base->flags);
        break;
    case 30:
        // Replaces the whole flag word, so the script must pass along the bits it wants to keep.
        base->flags = static_cast<uint32_t>(arg(0));
        break;
    case 31:
        answer = base->language;
        break;
    case 32:
        base->language = arg16(0);
        gSystemBase->language = base->language;
        break;
    case 33:
        SFX_SetVoiceVolume(arg16(0));
        break;
    case 34:
        answer = set_music_type(arg(0));
        break;
    default:
        break;
    }
    SE_ReplyToCaller(callerSlot, callerHandle, answer);
    return 1;
}
