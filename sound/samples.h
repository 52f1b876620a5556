#pragma once
// Samples: sound files (WAV, Creative Voice, IFF 8SVX, raw) read into buffer sets of the sound device,
// and long WAV files streamed block by block. Every sample is mono, 8 or 16 bits.

#include <cstdint>

struct FileHandle;
struct SoundBuffer;

constexpr int kBufferSetVoices = 4;
// The largest buffer of one sample; longer WAV data streams in blocks of this size.
constexpr uint32_t kStreamBlockBytes = 524288;
// The rate of raw and IFF data without a rate of their own, and of a wave whose rate is 0.
constexpr uint16_t kRawSampleRate = 8363;
constexpr uint32_t kZeroRateSampleRate = 1024;

// State words of a buffer of a set.
constexpr uint16_t SFXB_HELD = 0x1; // held by a positional sound, or started paused
constexpr uint16_t SFXB_3D = 0x2;
constexpr uint16_t SFXB_16BIT = 0x4;

// Up to four voices of one sample: voice 0 made with the sample, 1..3 duplicated on demand.
struct SFXBufferSet {
    SoundBuffer* buffers[kBufferSetVoices];
    bool has3D[kBufferSetVoices]; // its 3-D interface was made
    uint16_t state[kBufferSetVoices];
    int16_t channel[kBufferSetVoices]; // the channel it is bound to, -1 none
    uint32_t bytes; // the size of voice 0's data, for the byte counter
};

// Wave flags.
constexpr uint16_t WAVF_SIGNED = 0x002; // signed 8-bit data, converted when the buffer is filled
constexpr uint16_t WAVF_16BIT = 0x004;
constexpr uint16_t WAVF_STREAMED = 0x100;
constexpr uint16_t WAVF_3D = 0x200;

struct SFXWave {
    uint16_t flags;
    uint8_t defaultPan;
    uint32_t bufferLength; // bytes of the device buffer: the whole data or the first block
    uint8_t* raw; // the data while it is read
    SFXBufferSet* set;
    uint16_t rate;
    uint32_t totalLength; // the data length the file gives
    int32_t remaining; // bytes of a streamed file not read yet
    int32_t blockSize; // bytes of the current block
    uint32_t nextPosition; // the file position of the next block
};

// Load flags from the caller, and sample flags.
constexpr uint32_t LOADF_LOOP = 0x01;
constexpr uint32_t LOADF_3D = 0x20;
constexpr uint32_t LOADF_ONESHOT = 0x40; // freed when a channel that played it finishes
constexpr uint32_t SMPF_WAVE = 0x08;
constexpr uint32_t SMPF_STREAMED = 0x10;

struct SFXSample {
    SFXBufferSet* data;
    int32_t length; // bytes in the buffer (of the current block when streamed)
    uint32_t rate;
    int16_t volume;
    int16_t pan;
    uint16_t bytesPerSample;
    uint32_t flags;
    uint32_t totalLength;
    SFXWave* wave;
};

// The last sample error.
enum SampleError : int32_t {
    SMPE_NONE = 0,
    SMPE_FORMAT = 1, // unrecognised or unsupported
    SMPE_NOT_FOUND = 2,
    SMPE_READ = 3, // read error, short file or no size
    SMPE_MEMORY = 4,
    SMPE_BUFFER = 5, // the sound device made no buffer
};

enum class SampleKind { Wav, Voc, Iff };

extern int32_t gSampleError;
// Bytes held in sound buffers.
extern uint32_t gSoundBufferBytes;

// Null when sound effects are off, the file is missing or unreadable.
SFXSample* SFX_LoadSampleFile(const char* name, uint32_t loadFlags);
SFXWave* SFX_ReadSampleFile(const char* name, SampleKind kind, uint32_t loadFlags);
SFXWave* SFX_ReadWav(FileHandle* file, int64_t fileSize, uint16_t waveFlags);
SFXWave* SFX_ReadVoc(FileHandle* file, int64_t fileSize, uint16_t waveFlags);
SFXWave* SFX_ReadIff(FileHandle* file, int64_t fileSize, uint16_t waveFlags);
// Reads n bytes of samples at the file position (8363 Hz).
SFXWave* SFX_ReadRaw(FileHandle* file, uint32_t n, uint16_t waveFlags);
int32_t SFX_CreateBufferSet(SFXWave* wave);
// The next block of a streamed sample, from the file of the name: 1, or 0 when none is left or it fails.
int32_t SFX_ContinueStream(SFXSample* sample, const char* name);
int32_t SFX_ReadStreamBlock(SFXWave* wave, FileHandle* file);
void SFX_ReleaseWaveBuffers(SFXWave* wave);
void SFX_FreeWave(SFXWave* wave);
void SFX_FreeSampleRecord(SFXSample* sample);
