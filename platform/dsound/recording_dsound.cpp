/*
 * Implements the sound table on plain records in one global state instead of a device. Calls that
 * change something mostly append to the log first and then act, so refused calls show up in it
 * too. The opaque buffer and stream handles are pointers to the records, which the state owns. No
 * sound is played and no time passes: the test moves positions and finishes blocks through the
 * functions at the end. A test resets the state first and then opens the device, since creating
 * fails while it is closed.
 */
#include "platform/dsound/recording_dsound.h"

#include <algorithm>

namespace {

RecordingSoundState gState;

// The three values are copied, so the caller's array need not outlive the call; without one they
// stay 0.
void log(
    SoundCall call, const void* object, int64_t value = 0, const float* v = nullptr, bool deferred = false)
{
    SoundRecord record = {call, object, value, {0, 0, 0}, deferred};
    if (v)
        std::copy(v, v + 3, record.v);
    gState.log.push_back(record);
}

// Valid only for handles made by this back end, since it merely casts the pointer back to the
// record.
RecordedBuffer* buf(SoundBuffer* buffer)
{
    return reinterpret_cast<RecordedBuffer*>(buffer);
}

RecordedStream* str(SoundStream* stream)
{
    return reinterpret_cast<RecordedStream*>(stream);
}

// Uses up one planned failure: a count of 2 makes the next two calls fail, and the third succeeds
// with the count at 0.
bool take_failure(int& count)
{
    if (count <= 0)
        return false;
    --count;
    return true;
}

bool rec_open(const char* name, uint32_t rate)
{
    log(SoundCall::Open, nullptr, rate);
    // Stored before the failure check, so a refused open still shows which name was tried. Unlike
    // the counters, openFails stays in force until it is cleared.
    gState.openedName = name ? name : "";
    if (gState.openFails)
        return false;
    gState.open = true;
    gState.mixRate = rate;
    return true;
}

void rec_close()
{
    log(SoundCall::Close, nullptr);
    gState.open = false;
}

bool rec_get_primary(int32_t* millibels)
{
    *millibels = gState.primaryVolume;
    return gState.open;
}

bool rec_set_primary(int32_t millibels)
{
    log(SoundCall::SetPrimaryVolume, nullptr, millibels);
    // The new volume is kept even while the device is closed; only the answer tells that it was.
    gState.primaryVolume = millibels;
    return gState.open;
}

bool listener_call(SoundCall call, const float* v, bool deferred)
{
    log(call, nullptr, 0, v, deferred);
    // The order matters: with the device closed or no listener the call fails without using up a
    // planned failure.
    return gState.open && gState.hasListener && !take_failure(gState.failListener);
}

bool rec_factors(float doppler, float distance, float rolloff, bool deferred)
{
    const float v[3] = {doppler, distance, rolloff};
    return listener_call(SoundCall::ListenerFactors, v, deferred);
}

bool rec_listener_position(const float* p, bool deferred)
{
    return listener_call(SoundCall::ListenerPosition, p, deferred);
}

bool rec_listener_velocity(const float* v, bool deferred)
{
    return listener_call(SoundCall::ListenerVelocity, v, deferred);
}

bool rec_listener_orientation(const float* front, const float* top, bool deferred)
{
    const bool frontDone = listener_call(SoundCall::ListenerOrientation, front, deferred);
    gState.log.back().value = 0;
    // One orientation call leaves two records, told apart by value: 0 for front, 1 for top. The
    // second is logged directly, so the pair uses up at most one planned failure.
    log(SoundCall::ListenerOrientation, nullptr, 1, top, deferred);
    return frontDone;
}

bool rec_commit()
{
    return listener_call(SoundCall::CommitListener, nullptr, false);
}

SoundBuffer* rec_create(const SoundBufferDesc* desc, const void* data)
{
    log(SoundCall::CreateBuffer, nullptr, desc->flags);
    // The failure count is shared with stream creation and is not touched while the device is
    // closed.
    if (!gState.open || take_failure(gState.failCreates))
        return nullptr;
    auto record = std::make_unique<RecordedBuffer>();
    record->desc = *desc;
    const auto* bytes = static_cast<const uint8_t*>(data);
    record->data = std::make_shared<std::vector<uint8_t>>(bytes, bytes + desc->bytes);
    record->frequency = desc->rate;
    // The vector holds pointers to the records, so handles stay valid when it grows.
    gState.buffers.push_back(std::move(record));
    // The call was logged before the buffer existed, so its address is filled in now; the record
    // of a refused create keeps null.
    gState.log.back().object = gState.buffers.back().get();
    return reinterpret_cast<SoundBuffer*>(gState.buffers.back().get());
}

// The log names the original, not the new buffer. Only description and samples are taken over:
// volume, pan and position start at their defaults and the frequency at the description's rate,
// whatever the original was set to.
SoundBuffer* rec_duplicate(SoundBuffer* original)
{
    log(SoundCall::DuplicateBuffer, original);
    if (!gState.open || take_failure(gState.failDuplicates))
        return nullptr;
    auto record = std::make_unique<RecordedBuffer>();
    record->desc = buf(original)->desc;
    record->data = buf(original)->data;
    record->frequency = record->desc.rate;
    gState.buffers.push_back(std::move(record));
    return reinterpret_cast<SoundBuffer*>(gState.buffers.back().get());
}

// The record is only marked, not freed, so a test can still look at a buffer after its release.
void rec_release(SoundBuffer* buffer)
{
    log(SoundCall::ReleaseBuffer, buffer);
    buf(buffer)->released = true;
    buf(buffer)->playing = false;
}

bool rec_volume(SoundBuffer* buffer, int32_t millibels)
{
    log(SoundCall::SetVolume, buffer, millibels);
    // The log keeps the number as asked while the buffer keeps the clamped one: 500 is logged as
    // 500 and stored as 0.
    buf(buffer)->volume = std::clamp(millibels, DSBVOLUME_MIN, DSBVOLUME_MAX);
    return true;
}

bool rec_pan(SoundBuffer* buffer, int32_t millibels)
{
    log(SoundCall::SetPan, buffer, millibels);
    buf(buffer)->pan = std::clamp(millibels, DSBPAN_LEFT, DSBPAN_RIGHT);
    return true;
}

bool rec_frequency(SoundBuffer* buffer, uint32_t hertz)
{
    log(SoundCall::SetFrequency, buffer, hertz);
    buf(buffer)->frequency = hertz;
    return true;
}

bool rec_play(SoundBuffer* buffer, bool loop)
{
    log(SoundCall::Play, buffer, loop ? 1 : 0);
    // A refused play is logged but changes neither the buffer's state nor its count of plays.
    if (take_failure(gState.failPlays))
        return false;
    buf(buffer)->playing = true;
    buf(buffer)->looping = loop;
    buf(buffer)->plays++;
    return true;
}

bool rec_stop(SoundBuffer* buffer)
{
    log(SoundCall::Stop, buffer);
    buf(buffer)->playing = false;
    return true;
}

uint32_t rec_status(SoundBuffer* buffer)
{
    const RecordedBuffer* b = buf(buffer);
    // The looping bit is given only along with the playing one, so a stopped buffer answers 0 even
    // though its looping flag stays set.
    return (b->playing ? DSBSTATUS_PLAYING : 0) | (b->playing && b->looping ? DSBSTATUS_LOOPING : 0);
}

uint32_t rec_position(SoundBuffer* buffer)
{
    return buf(buffer)->position;
}

bool rec_set_position(SoundBuffer* buffer, uint32_t bytes)
{
    log(SoundCall::SetPosition, buffer, bytes);
    // Positions past the end stop at the size: 1500 in a buffer of 1000 bytes becomes 1000.
    buf(buffer)->position = std::min(bytes, buf(buffer)->desc.bytes);
    return true;
}

bool is_3d(SoundBuffer* buffer)
{
    return (buf(buffer)->desc.flags & DSBCAPS_CTRL3D) != 0;
}

bool rec_3d_params(SoundBuffer* buffer, const Sound3DParams* params, bool deferred)
{
    // The log holds only the outside volume and the cone orientation; the other parameters are
    // found in the buffer's record. Deferring is logged too, but the values take effect at once.
    log(SoundCall::Set3DParameters, buffer, params->coneOutsideVolume, params->coneOrientation, deferred);
    if (!is_3d(buffer))
        return false;
    buf(buffer)->params = *params;
    return true;
}

bool rec_3d_position(SoundBuffer* buffer, const float* p, bool deferred)
{
    log(SoundCall::Set3DPosition, buffer, 0, p, deferred);
    if (!is_3d(buffer))
        return false;
    std::copy(p, p + 3, buf(buffer)->params.position);
    return true;
}

bool rec_3d_velocity(SoundBuffer* buffer, const float* v, bool deferred)
{
    log(SoundCall::Set3DVelocity, buffer, 0, v, deferred);
    if (!is_3d(buffer))
        return false;
    std::copy(v, v + 3, buf(buffer)->params.velocity);
    return true;
}

bool rec_cone_outside(SoundBuffer* buffer, int32_t millibels, bool deferred)
{
    log(SoundCall::SetConeOutsideVolume, buffer, millibels, nullptr, deferred);
    if (!is_3d(buffer))
        return false;
    buf(buffer)->params.coneOutsideVolume = millibels;
    return true;
}

SoundStream* rec_create_stream(uint32_t rate, uint16_t channels)
{
    // The record's object stays null here, unlike for buffers; the new stream is the last one in
    // the state's list.
    log(SoundCall::CreateStream, nullptr, rate);
    if (!gState.open || take_failure(gState.failCreates))
        return nullptr;
    auto record = std::make_unique<RecordedStream>();
    record->rate = rate;
    record->channels = channels;
    gState.streams.push_back(std::move(record));
    return reinterpret_cast<SoundStream*>(gState.streams.back().get());
}

void rec_release_stream(SoundStream* stream)
{
    log(SoundCall::ReleaseStream, stream);
    str(stream)->playing = false;
    str(stream)->queued.clear();
}

bool rec_queue(SoundStream* stream, const int16_t* samples, uint32_t frames)
{
    log(SoundCall::QueueBlock, stream, frames);
    // The block is copied, so the caller may reuse its array. Frames count all channels together:
    // 100 stereo frames are 200 samples.
    str(stream)->queued.emplace_back(samples, samples + frames * str(stream)->channels);
    return true;
}

// Finished blocks sit at the front of the queue. With three queued and two processed this answers
// 2, leaves one block and starts counting from 0 again. The call is not logged.
uint32_t rec_unqueue(SoundStream* stream)
{
    RecordedStream* s = str(stream);
    const uint32_t done = s->processed;
    s->queued.erase(s->queued.begin(), s->queued.begin() + done);
    s->processed = 0;
    return done;
}

uint32_t rec_queued(SoundStream* stream)
{
    return static_cast<uint32_t>(str(stream)->queued.size());
}

bool rec_play_stream(SoundStream* stream)
{
    log(SoundCall::PlayStream, stream);
    str(stream)->playing = true;
    return true;
}

bool rec_stop_stream(SoundStream* stream)
{
    log(SoundCall::StopStream, stream);
    str(stream)->playing = false;
    return true;
}

bool rec_stream_volume(SoundStream* stream, int32_t millibels)
{
    log(SoundCall::SetStreamVolume, stream, millibels);
    str(stream)->volume = millibels;
    return true;
}

bool rec_stream_rate(SoundStream* stream, float factor)
{
    str(stream)->rateFactor = factor;
    return true;
}

uint64_t rec_frames(SoundStream* stream)
{
    return str(stream)->framesPlayed;
}

bool rec_enumerate(SoundDeviceCallback callback, void* context)
{
    // Stopping the listing early is no failure, so the answer is true either way.
    if (!callback(nullptr, "Primary Sound Driver", nullptr, context))
        return true;
    for (const std::string& name : gState.devices) {
        // The id lives only for the duration of the callback, which must copy it to keep it.
        uint8_t guid[kSoundDeviceGuidSize];
        PLAT_SoundDeviceGuid(name.c_str(), guid);
        if (!callback(guid, name.c_str(), name.c_str(), context))
            break;
    }
    return true;
}

} // namespace

const PlatformSound kRecordingSound = {rec_open, rec_close, rec_get_primary, rec_set_primary, rec_factors,
    rec_listener_position, rec_listener_velocity, rec_listener_orientation, rec_commit, rec_create,
    rec_duplicate, rec_release, rec_volume, rec_pan, rec_frequency, rec_play, rec_stop, rec_status,
    rec_position, rec_set_position, rec_3d_params, rec_3d_position, rec_3d_velocity, rec_cone_outside,
    rec_create_stream, rec_release_stream, rec_queue, rec_unqueue, rec_queued, rec_play_stream,
    rec_stop_stream, rec_stream_volume, rec_stream_rate, rec_frames, rec_enumerate};

RecordingSoundState& recording_sound()
{
    return gState;
}

void recording_sound_reset()
{
    // This frees all records, so handles from before the reset must not be used again. The device
    // is closed afterwards and has a listener.
    gState = RecordingSoundState();
    gSound = &kRecordingSound;
}

RecordedBuffer* recorded_buffer(SoundBuffer* buffer)
{
    return buf(buffer);
}

RecordedStream* recorded_stream(SoundStream* stream)
{
    return str(stream);
}

// Not logged, as it stands for something the device does by itself and not for a call of the game.
void recording_sound_finish(SoundBuffer* buffer)
{
    buf(buffer)->playing = false;
    buf(buffer)->position = 0;
}

void recording_sound_set_position(SoundBuffer* buffer, uint32_t bytes)
{
    // Taken as it is, without the limit to the buffer's size that setPosition applies.
    buf(buffer)->position = bytes;
}

std::vector<SoundRecord> recording_sound_calls(SoundCall call)
{
    std::vector<SoundRecord> calls;
    for (const SoundRecord& record : gState.log)
        if (record.call == call)
            calls.push_back(record);
    return calls;
}

void recording_sound_process_block(SoundStream* stream)
{
    RecordedStream* s = str(stream);
    // With no unprocessed block left nothing happens, so processed is not raised past the queue's
    // length here.
    if (s->processed < s->queued.size()) {
        // The index processed is the oldest unfinished block. Its samples divided by the channels
        // give frames: 200 stereo samples add 100.
        s->framesPlayed += s->queued[s->processed].size() / s->channels;
        s->processed++;
    }
}
