/*
 * Schedules samples on a fixed number of channels by priority and end time. SFX_PlaySample picks a
 * channel and finds or loads the sample, SFX_StartOnChannel records the end time and the
 * requester, and SFX_PlayOnChannel binds a voice of the sample's buffer set to the channel.
 * SFX_UpdateChannels must then run regularly: it judges ends by the system clock, not by the
 * device, and feeds streamed samples their next block. A requester is answered 1 when its sound
 * ends or is stopped by finish_channel, and 0 when it cannot start. SFX_OpenSoundEffectBase comes
 * first, as the channels and sample list live in gSoundEffectBase.
 */
#include "sound/sound_effect_base.h"

#include <cstdio>

#include "platform/dsound/dsound.h"
#include "script/services.h"
#include "sound/audio_device.h"
#include "sound/samples.h"
#include "sound/sound_library.h"
#include "sound/sound_table.h"
#include "sound/volumes.h"

SoundEffectBase* gSoundEffectBase = nullptr;

namespace {

constexpr int32_t kStandInMs = 500; // how long an unloadable sample keeps its channel with effects off

// Seconds on the nine-hour circle: the sum, and the difference taken the short way.
int16_t add_sec(int16_t t, int32_t d)
{
    // The remainder of a negative sum is negative in C++, hence the correction below.
    int32_t sum = (t + d) % kClockCircleSeconds;
    if (sum < 0)
        sum += kClockCircleSeconds;
    return static_cast<int16_t>(sum);
}

int32_t cmp_sec(int32_t a, int32_t b)
{
    // With 32400 seconds in the circle, 10 against 32390 gives -32380, which becomes 20: ten past
    // the wrap is 20 seconds later, not nine hours earlier.
    int32_t d = a - b;
    if (d > kClockCircleSeconds / 2)
        d -= kClockCircleSeconds;
    else if (d < -kClockCircleSeconds / 2)
        d += kClockCircleSeconds;
    return d;
}

// Checks neither the base nor the range; callers do.
SFXChannel* channel_at(int32_t n)
{
    return gSoundEffectBase->channels[n];
}

// Not the opposite of SFX_EffectsOn: a device without AUDF_EFFECTS is not disabled here, though
// nothing starts on it.
bool effects_disabled()
{
    return !gAudioDevice || (gAudioDevice->flags & AUDF_EFFECTS_OFF);
}

int16_t now_second()
{
    return gSystemBase ? gSystemBase->clockSeconds : 0;
}

int16_t now_millisecond()
{
    return gSystemBase ? gSystemBase->clockMilliseconds : 0;
}

void answer(int32_t slot, int32_t handle, int32_t value)
{
    SE_ReplyToCaller(slot, handle, value);
}

void clear_requester(SFXChannel* c)
{
    c->requesterSlot = 0;
    c->requesterHandle = 0;
}

// The pending request is answered 1 and forgotten.
void release_pending()
{
    // The waiting request is not started. Its requester merely learns that a channel was released
    // or that another request took its place.
    SFXChannel* pending = gSoundEffectBase->pending;
    if (pending->priority == 0)
        return;
    pending->priority = 0;
    answer(pending->requesterSlot, pending->requesterHandle, 1);
    clear_requester(pending);
}

// The end of a sound `t` ms after now, on the nine-hour circle.
void set_end(SFXChannel* c, int64_t t)
{
    // `t` counts from the start of the current second, so callers add now_millisecond() to the
    // duration. At 10 s 700 ms a sound of 1500 ms gives t = 2200 and ends at 12 s 200 ms.
    c->endMillisecond = static_cast<int16_t>(t % 1000);
    c->endSecond = add_sec(now_second(), static_cast<int32_t>((t / 1000) % kClockCircleSeconds));
}

// Milliseconds until the channel's end; a looping channel counts as the longest of all.
int64_t remaining_ms(const SFXChannel* c)
{
    if (c->endSecond < 0 || c->endMillisecond < 0)
        return INT64_MAX;
    // At 12 s 900 ms an end at 14 s 100 ms gives 100 - 900 + 2000 = 1200.
    return c->endMillisecond - now_millisecond() + 1000 * int64_t(cmp_sec(c->endSecond, now_second()));
}

int16_t swapped_pan(int32_t pan)
{
    // Centre (0) stays centre when left and right are swapped.
    if (gSoundEffectBase->panning && pan != 0)
        return static_cast<int16_t>(128 - pan);
    return static_cast<int16_t>(pan);
}

// The cast relies on the list node standing at the start of SFXCacheNode.
SFXCacheNode* node_of(ListNode* node)
{
    return reinterpret_cast<SFXCacheNode*>(node);
}

// Unlinks and frees every node of the id that holds a sample, with its sample.
bool free_nodes_of(int32_t id)
{
    bool found = false;
    ListNode* node = SYS_FirstNode(&gSoundEffectBase->samples);
    while (node) {
        // Taken before the node is freed, as its links go with it.
        ListNode* next = SYS_NextNode(node);
        SFXCacheNode* cached = node_of(node);
        if (cached->sample && cached->id == id) {
            SFXSample* sample = cached->sample;
            cached->sample = nullptr;
            cached->id = 0;
            SYS_Remove(node);
            SYS_FreeMem(cached, sizeof(SFXCacheNode));
            SFX_FreeSampleRecord(sample);
            found = true;
        }
        node = next;
    }
    return found;
}

// The common clean-up of a channel that ends, is stopped or taken over.
void finish_channel(int32_t n, bool inScheduler, bool streamEnded)
{
    SFXChannel* c = channel_at(n);
    const int32_t id = c->sampleId;
    // Looked up before anything is freed, because the one-shot flag sits in the node.
    SFXCacheNode* node = SFX_FindCachedSample(id);
    c->priority = 0;
    // A sound stopped or taken over is cut at once. In the scheduler it may have a few
    // milliseconds left, so it rings out unless its sample is freed below.
    if (!inScheduler && !effects_disabled())
        SFX_StopChannel(n, 1);
    answer(c->requesterSlot, c->requesterHandle, 1);
    // Three cases give up the sample: negative ids, one-shot samples, and streams that do not go
    // on. The last must be loaded again because the buffer no longer holds its first block.
    if (id < 0 || (node && (node->loadFlags & LOADF_ONESHOT)) || (inScheduler && streamEnded)) {
        if (inScheduler && !effects_disabled())
            SFX_StopChannel(n, 1);
        // The sample goes; the other channels playing it lose their buffers with it.
        free_nodes_of(id);
        // Cleared before the loop, so this channel is not answered a second time.
        c->sampleId = 0;
        for (int k = 0; k < kSoundChannels; ++k) {
            SFXChannel* other = channel_at(k);
            if (other->sampleId != id)
                continue;
            // These channels lost their buffers too, so they are freed now instead of waiting for
            // an end time.
            other->priority = 0;
            answer(other->requesterSlot, other->requesterHandle, 1);
            clear_requester(other);
            other->sampleId = 0;
        }
    }
    clear_requester(c);
    c->sampleId = 0;
}

bool has_ended(const SFXChannel* c)
{
    const int32_t d = cmp_sec(now_second(), c->endSecond);
    if (d > 0)
        return true;
    const uint32_t frameDelay = gSystemBase ? gSystemBase->frameDelay : 0;
    // Within the same second, an end that falls before the next frame counts as reached: at 470 ms
    // with a frame delay of 16, an end at 480 is already over. Loops must be excluded by the
    // caller.
    return d == 0 && c->endMillisecond < static_cast<int16_t>(now_millisecond() + frameDelay);
}

// Plays the next block of a streamed sample on the same channel: true when it goes on.
bool continue_stream(int32_t n, SFXSample* sample)
{
    if (effects_disabled())
        return false;
    char name[32];
    // The stream's file is not kept open, so its name is built again from the id for each block.
    SFX_SampleFileName(channel_at(n)->sampleId, name, sizeof(name));
    if (!SFX_ContinueStream(sample, name))
        return false;
    SFXChannel* c = channel_at(n);
    if (c->priority == 0)
        c->priority = 1;
    const int32_t samples = sample->length / sample->bytesPerSample;
    // A block of 524288 bytes at 16 bits is 262144 samples; at 22050 Hz it lasts 11888 ms.
    set_end(c, now_millisecond() + int64_t(samples) * 1000 / sample->rate);
    // Rate 0 selects the sample's own rate, the one used for the end time above.
    const int32_t index = SFX_PlayOnChannel(sample, n, samples, 0, sample->volume, swapped_pan(sample->pan));
    if (index < 0) {
        // Copied first, because the answer is sent after the channel has been cleared.
        const int32_t slot = c->requesterSlot, handle = c->requesterHandle;
        c->priority = 0;
        clear_requester(c);
        c->sampleId = 0;
        c->bufferIndex = 0;
        answer(slot, handle, 0);
    } else {
        c->bufferIndex = static_cast<uint16_t>(index);
    }
    // True even if the start failed: the channel is already cleared and answered, and false would
    // make the caller finish it again.
    return true;
}

} // namespace

bool SFX_EffectsOn()
{
    return gAudioDevice && (gAudioDevice->flags & AUDF_EFFECTS) && !(gAudioDevice->flags & AUDF_EFFECTS_OFF);
}

SoundEffectBase* SFX_OpenSoundEffectBase()
{
    auto* base = static_cast<SoundEffectBase*>(SYS_AllocMem(sizeof(SoundEffectBase), MEMF_CLEAR));
    if (!base)
        return nullptr;
    SYS_InitList(&base->samples);
    // Set before the channels are allocated, so that SFX_CloseSoundEffectBase can clean up a
    // half-made base.
    gSoundEffectBase = base;
    // One more than the channels: the last record is the pending request.
    for (int n = 0; n <= kSoundChannels; ++n) {
        auto* c = static_cast<SFXChannel*>(SYS_AllocMem(sizeof(SFXChannel), MEMF_CLEAR));
        if (!c) {
            SFX_CloseSoundEffectBase();
            return nullptr;
        }
        (n < kSoundChannels ? base->channels[n] : base->pending) = c;
    }
    if (gSystemBase) {
        SFX_SetMasterVolume(static_cast<int16_t>(gSystemBase->masterVolume));
        base->language = static_cast<int16_t>(gSystemBase->language);
    }
    if (gStoryBase)
        gStoryBase->slots[SLOT_SFX] = {SFX_Dispatch, nullptr, nullptr, kSFXNames};
    if (gAudioDevice)
        gAudioDevice->completion = CD_NotifyTrackEnd;
    base->cdRequest = {};
    base->flags = gDeviceSettings.shipComputerSpeech == 0 ? SFXF_SPEECH_OFF : 0;
    return base;
}

void SFX_CloseSoundEffectBase()
{
    // `pending` is allocated last, so when it exists the channels do too. SFX_FreeAllSamples
    // visits them without a null check.
    SoundEffectBase* base = gSoundEffectBase;
    if (!base)
        return;
    // Samples and module names still held go with the base, not with the process.
    if (base->pending)
        SFX_FreeAllSamples(1);
    for (int n = 0; n <= kSoundChannels; ++n) {
        SFXChannel*& c = n < kSoundChannels ? base->channels[n] : base->pending;
        if (c)
            SYS_FreeMem(c, sizeof(SFXChannel));
        c = nullptr;
    }
    // A completion handler set by someone else is left in place.
    if (gAudioDevice && gAudioDevice->completion == CD_NotifyTrackEnd)
        gAudioDevice->completion = nullptr;
    SYS_FreeMem(base, sizeof(SoundEffectBase));
    // Cleared last, since SFX_FreeAllSamples above still works through the global.
    gSoundEffectBase = nullptr;
}

// Nonzero when the speech is off, 0 when it is on, -1 without a base.
int32_t SFX_ShipSpeechOff()
{
    return gSoundEffectBase ? static_cast<int32_t>(gSoundEffectBase->flags & SFXF_SPEECH_OFF) : -1;
}

void SFX_UpdateChannels()
{
    if (!gSoundEffectBase)
        return;
    for (int32_t n = 0; n < kSoundChannels; ++n) {
        SFXChannel* c = channel_at(n);
        // Free channels are skipped, and so are looping ones, whose end time is negative.
        if (c->priority == 0 || c->endMillisecond < 0 || !has_ended(c))
            continue;
        bool streamEnded = false;
        SFXCacheNode* node = SFX_FindCachedSample(c->sampleId);
        if (node && (node->sample->flags & SMPF_STREAMED)) {
            // A stream that goes on keeps its channel and requester, so nobody is answered between
            // blocks.
            if (continue_stream(n, node->sample))
                continue;
            streamEnded = true;
        }
        finish_channel(n, true, streamEnded);
        release_pending();
    }
}

// Returns the channel, or -1 when nothing was started. Length 0 plays the whole buffer and a
// negative length loops; a rate of 0 or less takes the sample's own.
int32_t SFX_PlaySample(int32_t callerSlot, int32_t callerHandle, int32_t id, int32_t length, int32_t rate,
    int32_t volume, int32_t priority, int32_t pan)
{
    if (!gSoundEffectBase) {
        answer(callerSlot, callerHandle, 0);
        return -1;
    }
    // Starts from the lowest priority, the first channel winning a tie. Free channels have
    // priority 0 and so come before busy ones.
    int32_t chosen = 0;
    for (int32_t n = 1; n < kSoundChannels; ++n)
        if (channel_at(n)->priority < channel_at(chosen)->priority)
            chosen = n;
    const int16_t lowest = channel_at(chosen)->priority;
    if (priority < lowest) {
        // There is room for one pending request; the one already waiting is answered and replaced.
        release_pending();
        SFXChannel* pending = gSoundEffectBase->pending;
        pending->requesterSlot = callerSlot;
        pending->requesterHandle = callerHandle;
        // A refused request of priority 0 still waits for the next channel end.
        pending->priority = static_cast<int16_t>(priority > 0 ? priority : 1);
        pending->endSecond = 0;
        pending->endMillisecond = 0;
        return -1;
    }
    // Among equals the sound that ends soonest gives way. Free channels count as 0 ms left, so the
    // first of them is taken; if they all loop, the first one found above stays chosen.
    if (priority == lowest) {
        int64_t shortest = INT64_MAX;
        for (int32_t n = 0; n < kSoundChannels; ++n) {
            if (channel_at(n)->priority != lowest)
                continue;
            const int64_t left = lowest == 0 ? 0 : remaining_ms(channel_at(n));
            if (left < shortest) {
                shortest = left;
                chosen = n;
            }
        }
    }
    if (channel_at(chosen)->priority > 0) {
        finish_channel(chosen, false, false);
        release_pending();
    }
    // Looked up after the channel was cleared, since finish_channel may just have freed this very
    // sample.
    SFXCacheNode* node = SFX_FindCachedSample(id);
    if (!node) {
        SFX_LoadSample(0, 0, id, 0);
        node = SFX_FindCachedSample(id);
    }
    if (node) {
        SFXSample* sample = node->sample;
        return SFX_StartOnChannel(callerSlot, callerHandle, id, sample, length == 0 ? sample->length : length,
            rate <= 0 ? static_cast<int32_t>(sample->rate) : rate, chosen, volume, priority, pan);
    }
    // With effects off the channel is still held for a moment, so the requester gets its answer
    // from SFX_UpdateChannels as if a sound had ended.
    if (!SFX_EffectsOn()) {
        SFXChannel* c = channel_at(chosen);
        set_end(c, now_millisecond() + kStandInMs);
        c->priority = static_cast<int16_t>(priority > 0 ? priority : 1);
        c->requesterSlot = callerSlot;
        c->requesterHandle = callerHandle;
        c->sampleId = id;
    } else {
        answer(callerSlot, callerHandle, 0);
    }
    return -1;
}

// Fills in the channel before starting the voice and undoes it if the start fails. `rate` must be
// above 0, as it divides the length; SFX_PlaySample sees to that.
int32_t SFX_StartOnChannel(int32_t callerSlot, int32_t callerHandle, int32_t id, SFXSample* sample,
    int32_t length, int32_t rate, int32_t channel, int32_t volume, int32_t priority, int32_t pan)
{
    SFXChannel* c = channel_at(channel);
    // -1 is passed on as the length, which SFX_PlayOnChannel takes as the sign to loop.
    int32_t samples = -1;
    if (length < 0) {
        c->endSecond = -1;
        c->endMillisecond = -1;
    } else {
        // `length` is in bytes: 44100 bytes at 16 bits are 22050 samples, which last 1000 ms at
        // 22050 Hz.
        samples = length / sample->bytesPerSample;
        set_end(c, now_millisecond() + int64_t(samples) * 1000 / rate);
    }
    // Priority 0 marks a free channel, so a request of 0 is raised to 1.
    c->priority = static_cast<int16_t>(priority != 0 ? priority : 1);
    c->requesterSlot = callerSlot;
    c->requesterHandle = callerHandle;
    c->sampleId = id;
    const int32_t index = SFX_PlayOnChannel(sample, channel, samples, rate, volume, swapped_pan(pan));
    if (index < 0) {
        c->priority = 0;
        clear_requester(c);
        c->sampleId = 0;
        c->bufferIndex = 0;
        answer(callerSlot, callerHandle, 0);
        return -1;
    }
    c->bufferIndex = static_cast<uint16_t>(index);
    return channel;
}

int32_t SFX_EffectVolume(int32_t volume)
{
    const int32_t e = gAudioDevice ? gAudioDevice->effectsVolume : 255;
    // Volume and effects volume of 255 give 65025 / 320 = 203, then 203 * 5000 / 256 = 3964, so
    // -1036 millibels. Volume 0 gives -5000, and results above 0 are capped.
    const int32_t millibels = ((volume * e) / 320) * 5000 / 256 - 5000;
    return millibels > 0 ? 0 : millibels;
}

// Returns the voice used, or -1 on failure. A sample without buffers returns 0, so its channel
// stays taken for its time without a sound.
int32_t SFX_PlayOnChannel(
    SFXSample* sample, int32_t channel, int32_t length, int32_t rate, int32_t volume, int32_t pan)
{
    if (!SFX_EffectsOn())
        return -1;
    if (!sample || !sample->data)
        return 0;
    // Only unbinds: the tail of the previous sound may ring out on its voice.
    if (gHardwareSlots[channel].set)
        SFX_StopChannel(channel, 0);
    // Pan 0 stands for centre, so 1 is the far left. 1 gives -9844, 64 gives -16 and 128 gives
    // 9968 in hundredths of a decibel.
    const int32_t panValue = (pan != 0 ? pan : 64) * 156 - 10000;
    const int32_t volumeValue = SFX_EffectVolume(volume != 0 ? volume : sample->volume);
    const uint32_t hertz = rate > 0 ? static_cast<uint32_t>(rate) : sample->rate;
    SFXBufferSet* set = sample->data;
    int k = 0;
    // Takes the first voice that has no buffer yet or is silent and not held. A held voice may
    // look stopped but is reserved.
    for (; k < kBufferSetVoices; ++k) {
        SoundBuffer* b = set->buffers[k];
        if (!b || (!(gSound->getStatus(b) & DSBSTATUS_PLAYING) && !(set->state[k] & SFXB_HELD)))
            break;
    }
    if (k == kBufferSetVoices) {
        // All four sound: the one furthest into its sample is taken.
        uint32_t furthest = 0;
        k = 0;
        for (int i = 0; i < kBufferSetVoices; ++i) {
            const uint32_t position = gSound->getPosition(set->buffers[i]);
            if (i == 0 || position > furthest) {
                furthest = position;
                k = i;
            }
        }
        if (set->channel[k] >= 0)
            SFX_StopChannel(set->channel[k], 1);
    }
    // A voice that has run out may still be bound to the channel that played it; the old binding
    // must go before a new one is written.
    if (set->buffers[k] && set->channel[k] >= 0)
        SFX_StopChannel(set->channel[k], 0);
    // Voices after the first are made when needed, by duplicating the first buffer the set has.
    if (!set->buffers[k]) {
        SoundBuffer* original = nullptr;
        for (SoundBuffer* b : set->buffers)
            if (b && !original)
                original = b;
        if (!original || !(set->buffers[k] = gSound->duplicateBuffer(original)))
            return -1;
        if (set->state[k] & SFXB_3D)
            set->has3D[k] = gListener;
        // A positional voice is of no use without a listener, so the duplicate is given up again.
        if ((set->state[k] & SFXB_3D) && !set->has3D[k]) {
            gSound->releaseBuffer(set->buffers[k]);
            set->buffers[k] = nullptr;
            return -1;
        }
    }
    SoundBuffer* buffer = set->buffers[k];
    // The binding is kept on both sides, slot to voice and voice to channel. SFX_StopChannel and
    // SFX_ReleaseWaveBuffers rely on the two agreeing.
    gHardwareSlots[channel] = {set, static_cast<uint16_t>(k)};
    set->channel[k] = static_cast<int16_t>(channel);
    set->state[k] &= static_cast<uint16_t>(~SFXB_HELD);
    // Every fresh start plays from the beginning, as its end time counts the whole sample.
    gSound->stop(buffer);
    gSound->setPosition(buffer, 0);
    gSound->setVolume(buffer, volumeValue);
    // A positional voice is prepared but not started here. SFXB_HELD keeps the search above from
    // handing it to another channel meanwhile.
    if (sample->wave && (sample->wave->flags & WAVF_3D)) {
        set->state[k] |= SFXB_HELD;
        return k;
    }
    gSound->setPan(buffer, panValue);
    gSound->setFrequency(buffer, hertz);
    if (!gSound->play(buffer, length == -1)) {
        // A voice that does not play is dropped with its binding; a later start can duplicate a
        // new one.
        gHardwareSlots[channel] = {};
        set->channel[k] = -1;
        gSound->releaseBuffer(buffer);
        set->buffers[k] = nullptr;
        return -1;
    }
    return k;
}

// With `stop` 0 the channel is just unbound and the buffer plays on. A channel without a binding
// is left as it is.
void SFX_StopChannel(int32_t channel, int32_t stop)
{
    if (channel < 0 || channel >= kSoundChannels)
        return;
    SFXHardwareSlot& slot = gHardwareSlots[channel];
    if (!slot.set)
        return;
    SoundBuffer* buffer = slot.set->buffers[slot.index];
    if (stop && buffer)
        gSound->stop(buffer);
    // Must come before the slot is cleared, as it is reached through the slot.
    slot.set->channel[slot.index] = -1;
    slot = {};
}

// Stops the first channel that plays the id, not every one; 1 if there was one.
int32_t SFX_StopSampleChannels(int32_t id)
{
    if (!gSoundEffectBase)
        return 0;
    for (int32_t n = 0; n < kSoundChannels; ++n) {
        if (channel_at(n)->sampleId == id && channel_at(n)->priority != 0) {
            finish_channel(n, false, false);
            return 1;
        }
    }
    return 0;
}

void SFX_StopAllSamples()
{
    if (!gSoundEffectBase)
        return;
    for (int32_t n = 0; n < kSoundChannels; ++n)
        if (channel_at(n)->priority != 0)
            finish_channel(n, false, false);
}

void SFX_StopSampleIfPlaying(int32_t id)
{
    if (SFX_IsSamplePlaying(id))
        SFX_StopSampleChannels(id);
}

// The id is checked because the channel may have been given to another sample since the caller
// started its own.
int32_t SFX_StopChannelSample(int32_t sample, int32_t channel)
{
    if (!gSoundEffectBase || channel < 0 || channel >= kSoundChannels)
        return 0;
    SFXChannel* c = channel_at(channel);
    if (c->priority == 0 || c->sampleId != sample)
        return 0;
    finish_channel(channel, false, false);
    return 1;
}

int32_t SFX_IsSamplePlaying(int32_t id)
{
    if (!gSoundEffectBase)
        return 0;
    for (int32_t n = 0; n < kSoundChannels; ++n)
        if (channel_at(n)->sampleId == id && channel_at(n)->priority != 0)
            return 1;
    return 0;
}

void SFX_FreeAllSamples(int32_t all)
{
    SoundEffectBase* base = gSoundEffectBase;
    if (!base)
        return;
    for (int32_t n = 0; n < kSoundChannels; ++n) {
        if (!effects_disabled())
            SFX_StopChannel(n, 1);
        // The channels are freed before the samples, so none counts as playing a sample that is
        // gone.
        channel_at(n)->priority = 0;
    }
    while (ListNode* node = SYS_FirstNode(&base->samples)) {
        SFXCacheNode* cached = node_of(node);
        SYS_Remove(node);
        SFX_FreeSampleRecord(cached->sample);
        SYS_FreeMem(cached, sizeof(SFXCacheNode));
    }
    for (int slot = 1; slot <= kModuleSlots; ++slot) {
        SFXModuleSlot& module = base->modules[slot];
        // Modules with attribute 0x4 survive unless `all` is set. Slots count from 1.
        if (all || !(module.attributes & 0x4)) {
            SFX_FreeModuleName(slot);
            module = {};
            base->currentModule = 0;
        }
    }
}

// Makes room when the device is out of buffers. Idle means that no channel in use has the id.
void SFX_FreeIdleSamples()
{
    if (!gSoundEffectBase)
        return;
    ListNode* node = SYS_FirstNode(&gSoundEffectBase->samples);
    while (node) {
        ListNode* next = SYS_NextNode(node);
        SFXCacheNode* cached = node_of(node);
        if (!SFX_IsSamplePlaying(cached->id)) {
            SYS_Remove(node);
            SFX_FreeSampleRecord(cached->sample);
            SYS_FreeMem(cached, sizeof(SFXCacheNode));
        }
        node = next;
    }
}

// Does not ask whether the sample is playing: releasing its buffers stops them.
int32_t SFX_FreeCachedSample(int32_t id)
{
    if (!gSoundEffectBase)
        return 0;
    const bool found = free_nodes_of(id);
    return found ? 1 : 0;
}

SFXCacheNode* SFX_FindCachedSample(int32_t id)
{
    if (!gSoundEffectBase)
        return nullptr;
    for (ListNode* node = SYS_FirstNode(&gSoundEffectBase->samples); node; node = SYS_NextNode(node)) {
        SFXCacheNode* cached = node_of(node);
        // Nodes without a sample are passed over, so callers use the sample of the result
        // unchecked.
        if (cached->id == id && cached->sample)
            return cached;
    }
    return nullptr;
}

// Negative ids use the speech pattern with the sign removed: -12 is formatted as 12. The negation
// is done in 64 bits because the lowest int32_t has no positive counterpart. Names longer than
// `size` are cut off.
void SFX_SampleFileName(int32_t id, char* name, int size)
{
    const SystemDescription* d = gSystemBase ? gSystemBase->description : &gSystemDescription;
    if (id >= 0)
        std::snprintf(name, static_cast<size_t>(size), d->patterns[PAT_SAMPLE], id);
    else
        std::snprintf(name, static_cast<size_t>(size), d->patterns[PAT_SPEECH_TEXT],
            static_cast<int32_t>(-int64_t(id)));
}
