/*
 * Plays sounds through OpenAL: single voices with a pan or a 3D place, streams fed in blocks, and
 * the listener that hears them. Callers reach it through the kOpenAlSound table; al_open fills the
 * shared state in gAl, al_close empties it, and the handles given out are AlVoice and AlStream
 * pointers cast to opaque types. A voice's samples are loaded once in al_create and shared with
 * its duplicates, while a stream cycles its buffers between al_queue and al_unqueue. Listener and
 * 3D setters can hold their changes back until al_commit applies them together. A loopback switch,
 * read by al_open, replaces the audible device with one that renders into the caller's memory.
 */
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <set>
#include <vector>

#include "platform/dsound/al_dsound.h"
#include "platform/dsound/dsound.h"

// OpenAL is right-handed and the game left-handed: every vector crosses with z negated.

namespace {

// Owns one AL buffer, shared by a voice and its duplicates and deleted with the last of them.
// OpenAL refuses to delete a buffer still attached to a source, so a voice's source must go before
// its reference to the samples.
struct AlSamples {
    ALuint buffer = 0;
    ~AlSamples()
    {
        if (buffer)
            alDeleteBuffers(1, &buffer);
    }
};

// One playable sound. The desc is kept after creation because its flags tell 3D from flat voices,
// its rate is the base for the pitch, and its size limits the play position.
struct AlVoice {
    ALuint source = 0;
    std::shared_ptr<AlSamples> samples;
    SoundBufferDesc desc;
};

// A source with a queue of blocks. queuedFrames must stay in step with the source's own queue, one
// entry for each block, or the count in framesDone drifts.
struct AlStream {
    ALuint source = 0;
    uint32_t rate;
    uint16_t channels;
    std::vector<ALuint> spare; // buffers taken back, reused by the next queue
    uint64_t framesDone = 0; // frames of the blocks taken back
    std::vector<uint32_t> queuedFrames; // frames of each queued block, oldest first
};

struct AlDevice {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    bool loopback = false;
    // True from the first deferred change until al_commit, so that one batch is begun only once.
    bool deferring = false;
    float rolloff = 1.0f;
    // Not owned; kept so that al_factors can reach existing 3D voices. A voice must be erased here
    // before it is deleted.
    std::set<AlVoice*> voices3d;
    LPALDEFERUPDATESSOFT deferUpdates = nullptr;
    LPALPROCESSUPDATESSOFT processUpdates = nullptr;
    LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
};

AlDevice gAl;
// Kept outside AlDevice because al_open and al_close reset gAl, and the choice has to outlive
// that.
bool gUseLoopback = false;

AlVoice* voice(SoundBuffer* buffer)
{
    return reinterpret_cast<AlVoice*>(buffer);
}

AlStream* stream_of(SoundStream* stream)
{
    return reinterpret_cast<AlStream*>(stream);
}

// alGetError returns the first error recorded since it was last read and clears it. The result
// therefore covers the AL calls since the previous ok(), which lets a setter make several calls
// and check once at the end.
bool ok()
{
    return alGetError() == AL_NO_ERROR;
}

// Begins a batch if one is wanted, none is open and the extension is there; without the extension
// changes take effect at once. Passing false does not end a batch already begun: only al_commit
// does.
void defer(bool deferred)
{
    if (deferred && !gAl.deferring && gAl.deferUpdates) {
        gAl.deferUpdates();
        gAl.deferring = true;
    }
}

void set_vector(ALuint source, ALenum what, const float* v)
{
    alSource3f(source, what, v[0], v[1], -v[2]);
}

// A pan of the flat voices as a place on a circle around the listener's head: centre in front, full
// left and full right at the sides, with the levels of the two sides in the ratio the millibels give.
void place_panned(AlVoice* v, int32_t pan)
{
    pan = std::clamp(pan, DSBPAN_LEFT, DSBPAN_RIGHT);
    const float left = pan > 0 ? PLAT_MillibelsToGain(-pan) : 1.0f;
    const float right = pan < 0 ? PLAT_MillibelsToGain(pan) : 1.0f;
    // Equal gains give atan2 = 45 degrees and so angle 0, straight ahead. With left 0.5 and right
    // 1, atan2 is about 63.4 degrees, the angle 36.9, and the voice sits at (0.6, 0, -0.8), to the
    // right of centre.
    const float angle = 2.0f * std::atan2(right, left) - std::numbers::pi_v<float> / 2.0f;
    alSource3f(v->source, AL_POSITION, std::sin(angle), 0.0f, -std::cos(angle));
}

bool al_open(const char* deviceName, uint32_t rate)
{
    gAl = AlDevice();
    if (gUseLoopback) {
        auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
            alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        gAl.renderSamples
            = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        // Both entry points belong to an extension and come back null where it is missing, so
        // loopback fails here, before a device is opened.
        if (!openLoopback || !gAl.renderSamples)
            return false;
        gAl.device = openLoopback(nullptr);
        gAl.loopback = true;
    } else {
        gAl.device = alcOpenDevice(deviceName);
    }
    if (!gAl.device)
        return false;
    std::vector<ALCint> attributes = {ALC_FREQUENCY, static_cast<ALCint>(rate)};
    if (gAl.loopback) {
        // A loopback device has no hardware format to adopt, so channels and sample type are
        // stated here. PLAT_RenderOpenAlLoopback relies on this: stereo, 16 bits. HRTF is off so
        // that the output is plain stereo panning.
        attributes.insert(attributes.end(),
            {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT, ALC_HRTF_SOFT,
                ALC_FALSE});
    }
    // The attribute list is read up to a zero, so this has to come after the last pair.
    attributes.push_back(0);
    gAl.context = alcCreateContext(gAl.device, attributes.data());
    if (!gAl.context || !alcMakeContextCurrent(gAl.context)) {
        if (gAl.context)
            alcDestroyContext(gAl.context);
        alcCloseDevice(gAl.device);
        gAl = AlDevice();
        return false;
    }
    if (alIsExtensionPresent("AL_SOFT_deferred_updates")) {
        gAl.deferUpdates = reinterpret_cast<LPALDEFERUPDATESSOFT>(alGetProcAddress("alDeferUpdatesSOFT"));
        gAl.processUpdates
            = reinterpret_cast<LPALPROCESSUPDATESSOFT>(alGetProcAddress("alProcessUpdatesSOFT"));
    }
    // Gain falls as reference / (reference + rolloff * (distance - reference)), with the distance
    // held between the reference and maximum distances. With reference 1 and rolloff 1, a voice at
    // distance 4 plays at a quarter.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    return ok();
}

void al_close()
{
    if (!gAl.device)
        return;
    // The order matters: a context must not be current when it is destroyed, and a device can be
    // closed only once its contexts are gone.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(gAl.context);
    alcCloseDevice(gAl.device);
    // The null context left here makes later calls that check it return early, and makes
    // al_release skip its source calls.
    gAl = AlDevice();
}

// Turns the linear listener gain back into hundredths of a decibel: gain 0.5 gives about -602.
// Zero has no logarithm and is reported as DSBVOLUME_MIN. Without a context the output is left
// untouched.
bool al_get_primary(int32_t* millibels)
{
    if (!gAl.context)
        return false;
    ALfloat gain = 1.0f;
    alGetListenerf(AL_GAIN, &gain);
    *millibels = gain <= 0.0f ? DSBVOLUME_MIN : static_cast<int32_t>(std::lround(2000.0f * std::log10(gain)));
    return ok();
}

bool al_set_primary(int32_t millibels)
{
    if (!gAl.context)
        return false;
    alListenerf(AL_GAIN, PLAT_MillibelsToGain(std::clamp(millibels, DSBVOLUME_MIN, DSBVOLUME_MAX)));
    return ok();
}

bool al_factors(float doppler, float distance, float rolloff, bool deferred)
{
    if (!gAl.context || distance <= 0.0f)
        return false;
    defer(deferred);
    alDopplerFactor(doppler);
    // OpenAL wants the speed of sound in game units per second, and distance is the metres in one
    // unit: at 0.3048 the speed becomes about 1126. This division is why a distance of zero or
    // less is refused above.
    alSpeedOfSound(343.3f / distance);
    // Rolloff is set per source in OpenAL, so it is remembered for voices made later and then
    // pushed to the present 3D ones. Flat voices keep their 0.
    gAl.rolloff = rolloff;
    for (AlVoice* v : gAl.voices3d)
        alSourcef(v->source, AL_ROLLOFF_FACTOR, rolloff);
    return ok();
}

bool al_listener_position(const float* p, bool deferred)
{
    if (!gAl.context)
        return false;
    defer(deferred);
    alListener3f(AL_POSITION, p[0], p[1], -p[2]);
    return ok();
}

bool al_listener_velocity(const float* v, bool deferred)
{
    if (!gAl.context)
        return false;
    defer(deferred);
    alListener3f(AL_VELOCITY, v[0], v[1], -v[2]);
    return ok();
}

bool al_listener_orientation(const float* front, const float* top, bool deferred)
{
    if (!gAl.context)
        return false;
    defer(deferred);
    // AL_ORIENTATION takes both vectors in one array, front first and then up.
    const ALfloat values[6] = {front[0], front[1], -front[2], top[0], top[1], -top[2]};
    alListenerfv(AL_ORIENTATION, values);
    return ok();
}

bool al_commit()
{
    if (!gAl.context)
        return false;
    if (gAl.deferring && gAl.processUpdates)
        gAl.processUpdates();
    gAl.deferring = false;
    return ok();
}

// Gives a voice its own source on samples that may be shared. The caller owns the result until
// al_release; on failure null is returned and the source and the reference to the samples are
// given back.
AlVoice* make_voice(const SoundBufferDesc& desc, std::shared_ptr<AlSamples> samples)
{
    auto v = std::make_unique<AlVoice>();
    v->desc = desc;
    v->samples = std::move(samples);
    alGenSources(1, &v->source);
    if (!ok())
        return nullptr;
    alSourcei(v->source, AL_BUFFER, static_cast<ALint>(v->samples->buffer));
    if (desc.flags & DSBCAPS_CTRL3D) {
        alSourcei(v->source, AL_SOURCE_RELATIVE, AL_FALSE);
        alSourcef(v->source, AL_ROLLOFF_FACTOR, gAl.rolloff);
        gAl.voices3d.insert(v.get());
    } else {
        // A flat voice is placed relative to the listener and without rolloff, so its pan stays
        // put however the listener moves or turns.
        alSourcei(v->source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcef(v->source, AL_ROLLOFF_FACTOR, 0.0f);
        place_panned(v.get(), 0);
    }
    if (!ok()) {
        // The voice may already be in the set, and the pointer would dangle once v is destroyed on
        // return. Erasing a flat voice that was never inserted does nothing.
        gAl.voices3d.erase(v.get());
        alDeleteSources(1, &v->source);
        return nullptr;
    }
    return v.release();
}

SoundBuffer* al_create(const SoundBufferDesc* desc, const void* data)
{
    if (!gAl.context || (desc->bits != 8 && desc->bits != 16) || desc->rate == 0)
        return nullptr;
    auto samples = std::make_shared<AlSamples>();
    alGenBuffers(1, &samples->buffer);
    if (!ok())
        return nullptr;
    // 16-bit data must be whole samples, or alBufferData rejects the size: 5 bytes become 4.
    const uint32_t bytes = desc->bits == 16 ? desc->bytes & ~1u : desc->bytes;
    alBufferData(samples->buffer, desc->bits == 16 ? AL_FORMAT_MONO16 : AL_FORMAT_MONO8, data,
        static_cast<ALsizei>(bytes), static_cast<ALsizei>(desc->rate));
    if (!ok())
        return nullptr;
    return reinterpret_cast<SoundBuffer*>(make_voice(*desc, std::move(samples)));
}

// Costs no sample memory: the new voice has its own source, and so its own play state and
// position, but plays the original's buffer. Either one can be released first.
SoundBuffer* al_duplicate(SoundBuffer* original)
{
    if (!gAl.context)
        return nullptr;
    return reinterpret_cast<SoundBuffer*>(make_voice(voice(original)->desc, voice(original)->samples));
}

void al_release(SoundBuffer* buffer)
{
    AlVoice* v = voice(buffer);
    if (gAl.context) {
        alSourceStop(v->source);
        // Deleting the source detaches the buffer, so the samples can be freed by the delete below
        // if this was their last voice.
        alDeleteSources(1, &v->source);
    }
    gAl.voices3d.erase(v);
    delete v;
}

bool al_volume(SoundBuffer* buffer, int32_t millibels)
{
    alSourcef(voice(buffer)->source, AL_GAIN,
        PLAT_MillibelsToGain(std::clamp(millibels, DSBVOLUME_MIN, DSBVOLUME_MAX)));
    return ok();
}

// Refused for 3D voices, because a pan is made by moving the source and would overwrite their
// place in the world.
bool al_pan(SoundBuffer* buffer, int32_t millibels)
{
    if (voice(buffer)->desc.flags & DSBCAPS_CTRL3D)
        return false;
    place_panned(voice(buffer), millibels);
    return ok();
}

bool al_frequency(SoundBuffer* buffer, uint32_t hertz)
{
    const AlVoice* v = voice(buffer);
    // Zero means the rate the samples were made for. Otherwise 44100 on a 22050 sound gives pitch
    // 2, twice as fast and an octave higher.
    const float pitch = hertz == 0 ? 1.0f : static_cast<float>(hertz) / static_cast<float>(v->desc.rate);
    alSourcef(v->source, AL_PITCH, std::clamp(pitch, 1.0f / 256.0f, 255.0f));
    return ok();
}

bool al_play(SoundBuffer* buffer, bool loop)
{
    const ALuint source = voice(buffer)->source;
    alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    // alSourcePlay on a playing source would start it over, so here only the loop flag changes. A
    // paused source goes on from where it was.
    if (state != AL_PLAYING)
        alSourcePlay(source);
    return ok();
}

// Pauses instead of stopping, because a stopped source loses its offset, while al_play after this
// must resume at the same place.
bool al_stop(SoundBuffer* buffer)
{
    const ALuint source = voice(buffer)->source;
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING)
        alSourcePause(source);
    return ok();
}

uint32_t al_status(SoundBuffer* buffer)
{
    const ALuint source = voice(buffer)->source;
    ALint state = AL_INITIAL, looping = AL_FALSE;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    alGetSourcei(source, AL_LOOPING, &looping);
    if (state != AL_PLAYING)
        return 0;
    return DSBSTATUS_PLAYING | (looping ? DSBSTATUS_LOOPING : 0);
}

uint32_t al_position(SoundBuffer* buffer)
{
    ALint offset = 0;
    alGetSourcei(voice(buffer)->source, AL_BYTE_OFFSET, &offset);
    return offset > 0 ? static_cast<uint32_t>(offset) : 0;
}

// Moves the play position. OpenAL refuses an offset at or past the end, so it is held to the last
// byte: 1000 on a 1000-byte sound becomes 999. For an empty sound nothing is subtracted, which
// keeps the unsigned size from wrapping.
bool al_set_position(SoundBuffer* buffer, uint32_t bytes)
{
    const AlVoice* v = voice(buffer);
    ALint state = AL_INITIAL;
    alGetSourcei(v->source, AL_SOURCE_STATE, &state);
    if (bytes == 0 && state != AL_PLAYING) {
        alSourceRewind(v->source); // from the start at the next play, also after a natural end
        return ok();
    }
    alSourcei(
        v->source, AL_BYTE_OFFSET, static_cast<ALint>(std::min(bytes, v->desc.bytes - (v->desc.bytes > 0))));
    return ok();
}

bool is_3d(SoundBuffer* buffer)
{
    return (voice(buffer)->desc.flags & DSBCAPS_CTRL3D) != 0;
}

bool al_3d_params(SoundBuffer* buffer, const Sound3DParams* p, bool deferred)
{
    if (!is_3d(buffer))
        return false;
    // Comes before the first setter, so that the whole set of parameters lands in the same batch.
    defer(deferred);
    const ALuint source = voice(buffer)->source;
    set_vector(source, AL_POSITION, p->position);
    set_vector(source, AL_VELOCITY, p->velocity);
    // A zero vector makes the source radiate equally in every direction, and the cone then has no
    // effect.
    set_vector(source, AL_DIRECTION, p->coneOrientation);
    alSourcef(source, AL_CONE_INNER_ANGLE, static_cast<float>(std::min(p->insideConeAngle, 360u)));
    alSourcef(source, AL_CONE_OUTER_ANGLE, static_cast<float>(std::min(p->outsideConeAngle, 360u)));
    alSourcef(
        source, AL_CONE_OUTER_GAIN, PLAT_MillibelsToGain(std::clamp(p->coneOutsideVolume, DSBVOLUME_MIN, 0)));
    alSourcef(source, AL_REFERENCE_DISTANCE, std::max(p->minDistance, 0.0f));
    // The maximum is never set below the minimum, so the range the distance model clamps to stays
    // in order.
    alSourcef(source, AL_MAX_DISTANCE, std::max(p->maxDistance, p->minDistance));
    return ok();
}

bool al_3d_position(SoundBuffer* buffer, const float* p, bool deferred)
{
    if (!is_3d(buffer))
        return false;
    defer(deferred);
    set_vector(voice(buffer)->source, AL_POSITION, p);
    return ok();
}

bool al_3d_velocity(SoundBuffer* buffer, const float* v, bool deferred)
{
    if (!is_3d(buffer))
        return false;
    defer(deferred);
    set_vector(voice(buffer)->source, AL_VELOCITY, v);
    return ok();
}

bool al_cone_outside(SoundBuffer* buffer, int32_t millibels, bool deferred)
{
    if (!is_3d(buffer))
        return false;
    defer(deferred);
    alSourcef(voice(buffer)->source, AL_CONE_OUTER_GAIN,
        PLAT_MillibelsToGain(std::clamp(millibels, DSBVOLUME_MIN, 0)));
    return ok();
}

// Makes only the source; al_queue creates buffers as they are needed. Rate and channels are fixed
// here because the blocks in one queue must share a format.
SoundStream* al_create_stream(uint32_t rate, uint16_t channels)
{
    if (!gAl.context || rate == 0 || (channels != 1 && channels != 2))
        return nullptr;
    auto s = std::make_unique<AlStream>();
    s->rate = rate;
    s->channels = channels;
    alGenSources(1, &s->source);
    if (!ok())
        return nullptr;
    // Sits on the listener without rolloff, so the stream is heard the same wherever the listener
    // goes.
    alSourcei(s->source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(s->source, AL_ROLLOFF_FACTOR, 0.0f);
    alSource3f(s->source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    return reinterpret_cast<SoundStream*>(s.release());
}

uint32_t al_unqueue(SoundStream* stream);

void al_release_stream(SoundStream* stream)
{
    AlStream* s = stream_of(stream);
    if (gAl.context) {
        alSourceStop(s->source); // every queued block counts as processed now
        // Moves the buffers from the source's queue to spare, where the deletion below finds them.
        // Buffers still queued could not be deleted.
        al_unqueue(stream);
        alSourcei(s->source, AL_BUFFER, 0);
        alDeleteSources(1, &s->source);
        if (!s->spare.empty())
            alDeleteBuffers(static_cast<ALsizei>(s->spare.size()), s->spare.data());
    }
    delete s;
}

// Takes back the blocks the source has finished and returns how many there were. The caller has to
// do this regularly: al_queue can reuse only what has been collected here.
uint32_t al_unqueue(SoundStream* stream)
{
    AlStream* s = stream_of(stream);
    ALint processed = 0;
    alGetSourcei(s->source, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; ++i) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(s->source, 1, &buffer);
        s->spare.push_back(buffer);
        if (!s->queuedFrames.empty()) {
            // The source's offset counts from the oldest queued block and drops by that block's
            // length when it leaves. Adding the same length here keeps al_frames steady.
            s->framesDone += s->queuedFrames.front();
            s->queuedFrames.erase(s->queuedFrames.begin());
        }
    }
    return static_cast<uint32_t>(std::max(processed, 0));
}

// Copies one block to the end of the queue without starting the source. Frames count once per
// channel pair: 1024 stereo frames are 4096 bytes.
bool al_queue(SoundStream* stream, const int16_t* samples, uint32_t frames)
{
    AlStream* s = stream_of(stream);
    ALuint buffer = 0;
    if (!s->spare.empty()) {
        buffer = s->spare.back();
        s->spare.pop_back();
    } else {
        alGenBuffers(1, &buffer);
        if (!ok())
            return false;
    }
    alBufferData(buffer, s->channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, samples,
        static_cast<ALsizei>(frames * s->channels * sizeof(int16_t)), static_cast<ALsizei>(s->rate));
    alSourceQueueBuffers(s->source, 1, &buffer);
    if (!ok()) {
        // The buffer goes back for the next try, and queuedFrames is left alone because the block
        // never joined the queue.
        s->spare.push_back(buffer);
        return false;
    }
    s->queuedFrames.push_back(frames);
    return true;
}

// Includes blocks already played but not yet taken back by al_unqueue.
uint32_t al_queued(SoundStream* stream)
{
    return static_cast<uint32_t>(stream_of(stream)->queuedFrames.size());
}

// Also restarts a stream that ran dry, since its source has then stopped by itself. Playback
// begins at the oldest block still queued, so finished blocks should be taken back first or they
// are heard again.
bool al_play_stream(SoundStream* stream)
{
    const ALuint source = stream_of(stream)->source;
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING)
        alSourcePlay(source);
    return ok();
}

// Pausing keeps the queue and the offset; a real stop would mark the queued blocks as processed.
bool al_stop_stream(SoundStream* stream)
{
    alSourcePause(stream_of(stream)->source);
    return ok();
}

bool al_stream_volume(SoundStream* stream, int32_t millibels)
{
    alSourcef(
        stream_of(stream)->source, AL_GAIN, PLAT_MillibelsToGain(std::clamp(millibels, DSBVOLUME_MIN, 0)));
    return ok();
}

// The factor is relative to the stream's own rate, 1 being normal speed. It does not alter
// al_frames, which counts frames of the source material and not elapsed time.
bool al_stream_rate(SoundStream* stream, float factor)
{
    alSourcef(stream_of(stream)->source, AL_PITCH, std::clamp(factor, 1.0f / 256.0f, 255.0f));
    return ok();
}

// Frames played since the stream was made. With 1024-frame blocks and playback 300 into the
// second, the offset is 1324; once the first block is taken back it is 1024 done plus an offset of
// 300, the same total.
uint64_t al_frames(SoundStream* stream)
{
    const AlStream* s = stream_of(stream);
    ALint offset = 0;
    alGetSourcei(s->source, AL_SAMPLE_OFFSET, &offset);
    return s->framesDone + static_cast<uint64_t>(std::max(offset, 0));
}

// The default device first, then every device OpenAL names (all of them when the extension is there).
bool al_enumerate(SoundDeviceCallback callback, void* context)
{
    // The null guid stands for the default device. A callback that returns false ends the listing,
    // which still counts as success.
    if (!callback || !callback(nullptr, "Primary Sound Driver", nullptr, context))
        return true;
    const bool all = alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT");
    const ALCchar* names = alcGetString(nullptr, all ? ALC_ALL_DEVICES_SPECIFIER : ALC_DEVICE_SPECIFIER);
    if (!names)
        return true;
    // The names are zero-ended texts one after the other, ended by an empty one.
    for (const ALCchar* name = names; *name; name += std::strlen(name) + 1) {
        uint8_t guid[kSoundDeviceGuidSize];
        PLAT_SoundDeviceGuid(name, guid);
        // The guid lives in this loop's local array, so a callback that wants to keep it must copy
        // it.
        if (!callback(guid, name, name, context))
            break;
    }
    return true;
}

} // namespace

// Filled by position, so the order must match the fields of PlatformSound; swapping two entries of
// the same signature would compile without complaint.
const PlatformSound kOpenAlSound = {al_open, al_close, al_get_primary, al_set_primary, al_factors,
    al_listener_position, al_listener_velocity, al_listener_orientation, al_commit, al_create, al_duplicate,
    al_release, al_volume, al_pan, al_frequency, al_play, al_stop, al_status, al_position, al_set_position,
    al_3d_params, al_3d_position, al_3d_velocity, al_cone_outside, al_create_stream, al_release_stream,
    al_queue, al_unqueue, al_queued, al_play_stream, al_stop_stream, al_stream_volume, al_stream_rate,
    al_frames, al_enumerate};

// Takes effect at the next al_open; a device already open stays as it is.
void PLAT_UseOpenAlLoopback(bool on)
{
    gUseLoopback = on;
}

// Mixes the next stretch of sound into samples, which needs room for two values per frame: 512
// frames fill 1024. Playback on a loopback device advances only through these calls. Returns false
// if the open device is not a loopback one.
bool PLAT_RenderOpenAlLoopback(int16_t* samples, uint32_t frames)
{
    if (!gAl.loopback || !gAl.renderSamples)
        return false;
    gAl.renderSamples(gAl.device, samples, static_cast<ALCsizei>(frames));
    return true;
}
