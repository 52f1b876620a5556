/*
 * Walks an instance tree and keeps a looping 3-D voice on instances near enough to the camera.
 * SFX_UpdateInstanceSound decides between starting, updating and stopping. A start loads the
 * sample, takes a channel and marks its voice as 3-D; later passes push position, velocity and
 * volume and finally start the buffer. The state between passes lives in the instance:
 * soundChannel, appliedSoundVolume and the stage bits in its flags. SFX_Make3DInterface must
 * succeed on a voice before the cone, position and velocity setters accept it.
 */
#include "sound/instance_sound.h"

#include <cmath>
#include <cstdlib>

#include "engine3d/services.h"
#include "platform/dsound/dsound.h"
#include "sound/audio_device.h"
#include "sound/samples.h"
#include "sound/sound_effect_base.h"

namespace {

constexpr uint32_t kStages = B3DF_SOUND_STAGE1 | B3DF_SOUND_STAGE2 | B3DF_SOUND_STAGE3;

SoundBuffer* buffer_of(SFXSample* sample, int32_t index)
{
    if (!sample || !sample->data || index < 0 || index >= kBufferSetVoices)
        return nullptr;
    return sample->data->buffers[index];
}

bool has_interface(SFXSample* sample, int32_t index)
{
    return gListener && buffer_of(sample, index) && sample->data->has3D[index];
}

// The 3-D volume in millibels: (v * E) / 256 * 5000 / 256 - 5000.
int32_t positional_volume(int32_t v)
{
    // Full volume stays just under 0: v = 255 with E = 255 gives 65025 / 256 = 254, then 254 *
    // 5000 / 256 = 4960, so -40. v = 0 gives -5000. Each division truncates, so the order of the
    // steps shapes the result.
    const int32_t e = gAudioDevice ? gAudioDevice->effectsVolume : 255;
    const int32_t millibels = (v * e) / 256 * 5000 / 256 - 5000;
    return millibels > 0 ? 0 : millibels;
}

void to_float(const int32_t in[3], float out[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = static_cast<float>(in[i]);
}

SFXSample* sample_of(int32_t id)
{
    SFXCacheNode* node = SFX_FindCachedSample(id);
    return node ? node->sample : nullptr;
}

// Finds the sample in the cache or loads it as a looping positional one.
void load_positional(int32_t id)
{
    if (!gAudioDevice || (gAudioDevice->flags & AUDF_EFFECTS_OFF) || SFX_FindCachedSample(id))
        return;
    auto* node = static_cast<SFXCacheNode*>(SYS_AllocMem(sizeof(SFXCacheNode), MEMF_CLEAR));
    if (!node)
        return;
    node->id = id;
    node->loadFlags = LOADF_LOOP | LOADF_3D;
    char name[32];
    SFX_SampleFileName(id, name, sizeof(name));
    node->sample = SFX_LoadSampleFile(name, node->loadFlags);
    if (!node->sample) {
        // The node joins the list only with a loaded sample, so a failed load leaves nothing
        // behind and a later call tries again.
        SYS_FreeMem(node, sizeof(SFXCacheNode));
        return;
    }
    SYS_AddHead(&gSoundEffectBase->samples, &node->link);
}

const B3DBody* body_of(const B3DInstance* instance)
{
    return instance->bodyNumber == kNoBody ? nullptr : B3D_FindLoadedBody(instance->bodyNumber);
}

// One pass of a sound that already has its channel. After start_sound clears the stage bits, the
// first call sets stage 2, the second stage 3, and the third sets stage 1 and starts the buffer.
// From then on just position, velocity and a changed volume are sent, with deferred = 1.
void keep_active(B3DInstance* instance, int16_t* counter)
{
    ++*counter;
    SFXSample* sample = sample_of(instance->soundNumber);
    const int32_t index = gSoundEffectBase->channels[instance->soundChannel]->bufferIndex;
    SFX_Set3DPosition(sample, index, instance->viewPosition, 1);
    SFX_Set3DVelocity(sample, index, instance->viewVelocity, 1);
    if (instance->soundVolume != instance->appliedSoundVolume) {
        SFX_Set3DVolume(sample, index, instance->soundVolume, instance->soundVolume, 1);
        instance->appliedSoundVolume = instance->soundVolume;
    }
    // The buffer starts once position and velocity have been committed twice.
    if (!(instance->flags & B3DF_SOUND_STAGE2)) {
        instance->flags |= B3DF_SOUND_STAGE2;
    } else if (!(instance->flags & B3DF_SOUND_STAGE3)) {
        instance->flags |= B3DF_SOUND_STAGE3;
    } else if (!(instance->flags & B3DF_SOUND_STAGE1)) {
        instance->flags |= B3DF_SOUND_STAGE1;
        SFX_Start3DBuffer(sample, index);
    }
}

// Leaves the instance either marked as playing or with soundNumber 0, so a failed start is not
// repeated on each pass until something sets the number anew.
void start_sound(B3DInstance* instance, int16_t* counter)
{
    const int32_t id = instance->soundNumber;
    load_positional(id);
    const int32_t channel = SFX_PlaySample(0, 0, id, -1, 0, 0, 255, 0);
    if (channel < 0) {
        instance->soundNumber = 0;
        return;
    }
    instance->soundChannel = channel;
    SFXSample* sample = sample_of(id);
    const int32_t index = gSoundEffectBase->channels[channel]->bufferIndex;
    // A voice that cannot be 3-D is given back before the counter moves, so it uses up none of the
    // budget.
    if (!SFX_Make3DInterface(sample, index)) {
        SFX_StopChannelSample(id, channel);
        instance->soundNumber = 0;
        instance->soundChannel = -1;
        return;
    }
    ++*counter;
    const B3DBody* body = body_of(instance);
    const int32_t noOrientation[3] = {0, 0, 0};
    // Without a body the cone is a full 360 degrees and both distances are 0, which
    // SFX_Set3DParameters turns into a minimum of 1 and a maximum of 2147483648.
    SFX_Set3DParameters(sample, index, body ? body->outsideConeAngle : 360,
        body ? body->insideConeAngle : 360, body ? body->coneOrientation : noOrientation,
        body ? body->minDistance : 0, body ? body->maxDistance : 0, instance->soundVolume,
        instance->soundVolume, 0);
    instance->appliedSoundVolume = instance->soundVolume;
    instance->flags = (instance->flags & ~kStages) | B3DF_SOUND_PLAYING;
}

} // namespace

int32_t SFX_PositionalBudget(int32_t count, int32_t detailLevel)
{
    // With 16 sounds, detail 20 gives 8 and detail 10 gives 4. With 6, detail 10 stops at 3, which
    // fails the second test.
    if (count >= 4 && detailLevel < 35) {
        count /= 2;
        if (count >= 4 && detailLevel < 15)
            count /= 2;
    }
    return count;
}

int64_t SFX_SoundDistance(const int32_t a[3], const int32_t b[3])
{
    int64_t d[3] = {int64_t(a[0]) - b[0], int64_t(a[1]) - b[1], int64_t(a[2]) - b[2]};
    int64_t scale = 1;
    // Shrinks the vector until the squares fit: three components below 24576 sum to less than
    // 1811939328, within 32 bits. A difference of 100000 on one axis becomes 25000, then 6250 with
    // scale 16, and 6250 * 16 is 100000 again. Remainders are lost, so far distances are coarser.
    while (std::llabs(d[0]) >= 24576 || std::llabs(d[1]) >= 24576 || std::llabs(d[2]) >= 24576) {
        for (int64_t& c : d)
            c /= 4;
        scale *= 4;
    }
    const uint32_t sum = static_cast<uint32_t>(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    return int64_t(SYS_ISqrt(sum)) * scale;
}

void SFX_UpdateInstanceSound(B3DInstance* instance, const B3DInstance* camera, int16_t* counter)
{
    if (!instance || !camera || !gSoundEffectBase)
        return;
    const int32_t budget
        = SFX_PositionalBudget(gSystemBase ? static_cast<int32_t>(gSystemBase->num3DSounds) : 0,
            gSystemBase ? gSystemBase->detailLevel : 100);
    if (instance->soundNumber != 0) {
        const int64_t distance = SFX_SoundDistance(instance->worldPosition, camera->worldPosition);
        const int64_t radius = int64_t(32) * instance->size;
        // The counter already holds the sounds kept or started earlier in the pass, so instances
        // visited first win the budget. Without gSystemBase the budget is 0 and playing sounds are
        // stopped.
        const bool allowed = *counter < budget && !(instance->flags & B3DF_SILENT);
        if (instance->flags & B3DF_SOUND_PLAYING) {
            // A playing sound holds at distance == radius, while a start needs distance < radius.
            // With size 10 the radius is 320: at exactly 320 a playing sound goes on, but none
            // starts.
            if (distance <= radius && allowed && instance->soundChannel >= 0
                && instance->soundChannel < kSoundChannels) {
                keep_active(instance, counter);
            } else {
                if (instance->soundChannel >= 0)
                    SFX_StopChannelSample(instance->soundNumber, instance->soundChannel);
                // soundNumber is kept, so the sound can start again once the instance is back in
                // range and the budget allows.
                instance->soundChannel = -1;
                instance->flags &= ~B3DF_SOUND_PLAYING;
            }
        } else if (distance < radius && allowed) {
            start_sound(instance, counter);
        }
    }
    for (ListNode* node = SYS_FirstNode(&instance->children); node; node = SYS_NextNode(node))
        SFX_UpdateInstanceSound(B3D_InstOf(node), camera, counter);
}

int32_t SFX_Make3DInterface(SFXSample* sample, int32_t index)
{
    SoundBuffer* buffer = buffer_of(sample, index);
    if (!gListener || !buffer || !(sample->data->state[index] & SFXB_3D))
        return 0;
    sample->data->has3D[index] = true;
    return 1;
}

int32_t SFX_Set3DParameters(SFXSample* sample, int32_t index, int32_t outsideAngle, int32_t insideAngle,
    const int32_t orientation[3], int32_t minDistance, int32_t maxDistance, int32_t volume,
    int32_t outsideVolume, int32_t deferred)
{
    if (!has_interface(sample, index))
        return 0;
    SoundBuffer* buffer = buffer_of(sample, index);
    if (!gSound->setVolume(buffer, positional_volume(volume)))
        return 0;
    Sound3DParams p = {};
    p.insideConeAngle = static_cast<uint32_t>(insideAngle);
    p.outsideConeAngle = static_cast<uint32_t>(outsideAngle);
    // Orientation is fixed point with 65536 as 1.0, so 32768 becomes 0.5.
    for (int i = 0; i < 3; ++i)
        p.coneOrientation[i] = static_cast<float>(orientation[i]) / 65536.0f;
    p.coneOutsideVolume = positional_volume(outsideVolume);
    p.minDistance = minDistance < 1 ? 1.0f : static_cast<float>(minDistance);
    p.maxDistance = maxDistance < 1 ? 2147483648.0f : static_cast<float>(maxDistance);
    return gSound->set3DParameters(buffer, &p, deferred & 1) ? 1 : 0;
}

int32_t SFX_Set3DPosition(SFXSample* sample, int32_t index, const int32_t position[3], int32_t deferred)
{
    if (!has_interface(sample, index))
        return 0;
    float p[3];
    to_float(position, p);
    return gSound->set3DPosition(buffer_of(sample, index), p, deferred & 1) ? 1 : 0;
}

int32_t SFX_Set3DVelocity(SFXSample* sample, int32_t index, const int32_t velocity[3], int32_t deferred)
{
    if (!has_interface(sample, index))
        return 0;
    float v[3];
    to_float(velocity, v);
    return gSound->set3DVelocity(buffer_of(sample, index), v, deferred & 1) ? 1 : 0;
}

// The plain volume needs no 3-D mark: a voice without it gets its volume and the answer 1, and the
// cone's outside volume is skipped.
int32_t SFX_Set3DVolume(
    SFXSample* sample, int32_t index, int32_t volume, int32_t outsideVolume, int32_t deferred)
{
    SoundBuffer* buffer = buffer_of(sample, index);
    if (!buffer || !gSound->setVolume(buffer, positional_volume(volume)))
        return 0;
    if (!has_interface(sample, index))
        return 1;
    return gSound->setConeOutsideVolume(buffer, positional_volume(outsideVolume), deferred & 1) ? 1 : 0;
}

int32_t SFX_Start3DBuffer(SFXSample* sample, int32_t index)
{
    SoundBuffer* buffer = buffer_of(sample, index);
    // No buffer means nothing to start and is answered 1, unlike in the setters, which answer 0.
    if (!buffer)
        return 1;
    sample->data->state[index] &= static_cast<uint16_t>(~SFXB_HELD);
    gSound->stop(buffer);
    return gSound->play(buffer, true) ? 1 : 0;
}
