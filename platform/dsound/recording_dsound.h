#pragma once
// The recording sound device for tests: it keeps every buffer's settings and state, logs every call
// with its arguments, and can be told to refuse the next calls of a kind. Buffers play only when the
// test says so: `finish` ends a playing buffer as the end of its samples would, `setPlayPosition`
// moves its play cursor.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dsound/dsound.h"

enum class SoundCall {
    Open,
    Close,
    SetPrimaryVolume,
    ListenerFactors,
    ListenerPosition,
    ListenerVelocity,
    ListenerOrientation,
    CommitListener,
    CreateBuffer,
    DuplicateBuffer,
    ReleaseBuffer,
    SetVolume,
    SetPan,
    SetFrequency,
    Play,
    Stop,
    SetPosition,
    Set3DParameters,
    Set3DPosition,
    Set3DVelocity,
    SetConeOutsideVolume,
    CreateStream,
    QueueBlock,
    PlayStream,
    StopStream,
    SetStreamVolume,
    ReleaseStream,
};

struct RecordedBuffer {
    SoundBufferDesc desc;
    std::shared_ptr<std::vector<uint8_t>> data; // shared with its duplicates
    bool playing = false;
    bool looping = false;
    bool released = false;
    uint32_t position = 0;
    int32_t volume = 0;
    int32_t pan = 0;
    uint32_t frequency = 0;
    Sound3DParams params = {};
    int plays = 0;
};

struct RecordedStream {
    uint32_t rate;
    uint16_t channels;
    std::vector<std::vector<int16_t>> queued;
    uint32_t processed = 0;
    bool playing = false;
    int32_t volume = 0;
    float rateFactor = 1.0f;
    uint64_t framesPlayed = 0;
};

// One call: the buffer (or stream) it was made on, a number (millibels, hertz, bytes, flags), three
// values (vectors, factors) and the deferred flag.
struct SoundRecord {
    SoundCall call;
    const void* object;
    int64_t value;
    float v[3];
    bool deferred;
};

struct RecordingSoundState {
    std::vector<SoundRecord> log;
    std::vector<std::unique_ptr<RecordedBuffer>> buffers;
    std::vector<std::unique_ptr<RecordedStream>> streams;
    bool open = false;
    bool openFails = false;
    bool hasListener = true;
    int32_t primaryVolume = -300; // what the device holds before the game sets it
    uint32_t mixRate = 0;
    std::string openedName; // the device name of the last open, empty for the default device
    std::vector<std::string> devices; // listed after the default device
    // How many of the next calls of a kind fail.
    int failCreates = 0;
    int failDuplicates = 0;
    int failPlays = 0;
    int failListener = 0;
};

RecordingSoundState& recording_sound();
// Forgets every buffer and call, and installs the recording device as gSound.
void recording_sound_reset();
RecordedBuffer* recorded_buffer(SoundBuffer* buffer);
RecordedStream* recorded_stream(SoundStream* stream);
// The buffer stops as if its samples had ended: its position goes back to 0.
void recording_sound_finish(SoundBuffer* buffer);
void recording_sound_set_position(SoundBuffer* buffer, uint32_t bytes);
// The calls of a kind in the log, in order.
std::vector<SoundRecord> recording_sound_calls(SoundCall call);
// The stream played its oldest unprocessed block.
void recording_sound_process_block(SoundStream* stream);

extern const PlatformSound kRecordingSound;
