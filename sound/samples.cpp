/*
 * Turns mono sound files into device buffers. SFX_LoadSampleFile finds and opens a file, a reader
 * for its format checks the header and creates an SFXWave, and fill_buffer passes the bytes
 * through SFX_CreateBufferSet; the result is wrapped in an SFXSample that owns the wave, which
 * owns the buffer set. Failing readers return null and leave the reason in gSampleError. WAV data
 * over one block is streamed: SFX_ContinueStream reopens the file by name and replaces the buffer
 * set with the next block. gSoundBufferBytes follows the size of the sets as they are made and
 * released.
 */
#include "sound/samples.h"

#include <cstring>
#include <string>

#include "platform/dsound/dsound.h"
#include "sound/audio_device.h"
#include "sound/sound_effect_base.h"
#include "system/services.h"

int32_t gSampleError = SMPE_NONE;
uint32_t gSoundBufferBytes = 0;

namespace {

// The data tag must stand at offset 36, so the samples start at byte 44; a WAV with another chunk
// before its data is refused.
constexpr uint32_t kWavHeaderBytes = 44;
// The 20 bytes up to and including 0x1a are compared; the terminating zero is not part of the
// file.
constexpr char kVocSignature[] = "Creative Voice File\x1a";
// 20 signature bytes and the 16-bit offset of the first block.
constexpr uint32_t kVocHeaderBytes = 22;

template<typename T> T* alloc_cleared()
{
    return static_cast<T*>(SYS_AllocMem(sizeof(T), MEMF_CLEAR));
}

bool effects_on()
{
    return gAudioDevice && (gAudioDevice->flags & AUDF_EFFECTS) && !(gAudioDevice->flags & AUDF_EFFECTS_OFF);
}

// Lets a reader give its reason and leave in one statement. The wave, if given, is freed with its
// buffers, so the caller must not touch it afterwards.
SFXWave* fail(int32_t error, SFXWave* wave = nullptr)
{
    gSampleError = error;
    if (wave)
        SFX_FreeWave(wave);
    return nullptr;
}

// A short read counts as a failure, just like a read error.
bool read_exact(FileHandle* file, void* buffer, uint32_t length)
{
    return SYS_ReadFile(file, buffer, length) == length;
}

// The file position after skipping; false when it lies beyond the file.
bool skip(FileHandle* file, int64_t& position, int64_t count, int64_t fileSize)
{
    // The seek is absolute, so the caller may have read part of what it skips, provided `position`
    // still stands where `count` begins.
    position += count;
    return position <= fileSize && SYS_SeekFile(file, static_cast<int32_t>(position), SEEKF_START) == 0;
}

// The wave starts zeroed with centred pan. On failure the error is already set, so callers just
// return null.
SFXWave* new_wave(uint16_t waveFlags)
{
    SFXWave* wave = alloc_cleared<SFXWave>();
    if (!wave) {
        gSampleError = SMPE_MEMORY;
        return nullptr;
    }
    wave->flags = waveFlags;
    wave->defaultPan = 64;
    return wave;
}

// Reads the wave's buffer length of data (`count` of them from the file, the rest zero) and makes its
// buffer set; the raw data is freed again.
bool fill_buffer(SFXWave* wave, FileHandle* file, uint32_t count)
{
    // bufferLength is also the size given back to SYS_FreeMem, so it must not change while `raw`
    // is held. `count` must not exceed it.
    wave->raw = static_cast<uint8_t*>(SYS_AllocMem(wave->bufferLength, 0));
    if (!wave->raw) {
        gSampleError = SMPE_MEMORY;
        return false;
    }
    const bool read = read_exact(file, wave->raw, count);
    std::memset(wave->raw + count, 0, wave->bufferLength - count);
    // Any failure here, even a lack of memory for the set itself, is reported as SMPE_BUFFER, the
    // one error for which SFX_LoadSampleFile tries again. A failed read skips this step and is
    // reported as SMPE_READ.
    const bool made = read && SFX_CreateBufferSet(wave);
    SYS_FreeMem(wave->raw, wave->bufferLength);
    wave->raw = nullptr;
    if (!read)
        gSampleError = SMPE_READ;
    else if (!made)
        gSampleError = SMPE_BUFFER;
    return made;
}

const char* suffix_of(const char* name)
{
    const size_t length = std::strlen(name);
    return length >= 4 ? name + length - 4 : "";
}

// The comparison is case-sensitive: "door.wav" is known, "door.WAV" is not.
bool kind_of(const char* name, SampleKind* kind)
{
    const char* suffix = suffix_of(name);
    if (std::strcmp(suffix, ".wav") == 0)
        *kind = SampleKind::Wav;
    else if (std::strcmp(suffix, ".iff") == 0)
        *kind = SampleKind::Iff;
    else if (std::strcmp(suffix, ".voc") == 0)
        *kind = SampleKind::Voc;
    else
        return false;
    return true;
}

// Opens the file to read and tells its kind: the name itself, else the name with ".wav", ".iff",
// ".voc". Null when none opens; *known is false for a name that opens but has no sample suffix.
FileHandle* open_sample_file(const char* name, SampleKind* kind, bool* known)
{
    *known = true;
    if (FileHandle* file = SYS_OpenFile(name, "rb")) {
        *known = kind_of(name, kind);
        // A file that exists under the exact name but has another suffix ends the search; the
        // suffixes below are not tried for it.
        if (*known)
            return file;
        SYS_CloseFile(file);
        return nullptr;
    }
    // The order decides when several files share a name: "door" takes door.wav before door.iff and
    // door.voc.
    static constexpr struct {
        const char* suffix;
        SampleKind kind;
    } kTried[] = {{".wav", SampleKind::Wav}, {".iff", SampleKind::Iff}, {".voc", SampleKind::Voc}};
    for (const auto& tried : kTried) {
        const std::string candidate = std::string(name) + tried.suffix;
        if (FileHandle* file = SYS_OpenFile(candidate.c_str(), "rb")) {
            *kind = tried.kind;
            return file;
        }
    }
    return nullptr;
}

// The file must stand at its beginning, as each reader starts with the header.
SFXWave* read_open_file(FileHandle* file, SampleKind kind, uint32_t loadFlags)
{
    const int64_t size = SYS_GetOpenFileSize(file);
    // LOADF_3D is the one load flag that changes how the buffer is made; the others stay with the
    // sample.
    const uint16_t waveFlags = (loadFlags & LOADF_3D) ? WAVF_3D : 0;
    if (size < 0)
        return fail(SMPE_READ);
    if (kind == SampleKind::Wav)
        return SFX_ReadWav(file, size, waveFlags);
    if (kind == SampleKind::Voc)
        return SFX_ReadVoc(file, size, waveFlags);
    return SFX_ReadIff(file, size, waveFlags);
}

} // namespace

SFXWave* SFX_ReadWav(FileHandle* file, int64_t fileSize, uint16_t waveFlags)
{
    uint8_t h[kWavHeaderBytes];
    if (!read_exact(file, h, sizeof(h)))
        return fail(SMPE_READ);
    const uint16_t bits = SYS_GetLE16(h + 34);
    // The size in the header plus its 8 leading bytes must fit the file: a stated 1000 needs at
    // least 1008 bytes, and extra bytes at the end are accepted. Format 1 is plain PCM, and the
    // channel count must be 1.
    if (std::memcmp(h, "RIFF", 4) != 0 || fileSize < int64_t(SYS_GetLE32(h + 4)) + 8
        || std::memcmp(h + 8, "WAVE", 4) != 0 || std::memcmp(h + 12, "fmt ", 4) != 0
        || SYS_GetLE16(h + 20) != 1 || SYS_GetLE16(h + 22) != 1 || std::memcmp(h + 36, "data", 4) != 0)
        return fail(SMPE_FORMAT);
    const uint32_t dataSize = SYS_GetLE32(h + 40);
    // Data the file does not hold is a short file, found before anything is allocated.
    if (int64_t(kWavHeaderBytes) + dataSize > fileSize)
        return fail(SMPE_READ);
    if (bits == 16)
        waveFlags |= WAVF_16BIT;
    else if (bits != 8)
        waveFlags = 0;
    SFXWave* wave = new_wave(waveFlags);
    if (!wave)
        return nullptr;
    wave->totalLength = dataSize;
    wave->remaining = static_cast<int32_t>(dataSize);
    wave->bufferLength = dataSize < kStreamBlockBytes ? dataSize : kStreamBlockBytes;
    wave->blockSize = static_cast<int32_t>(wave->bufferLength);
    // Data of exactly one block is not streamed. With 1300000 bytes the first buffer takes 524288
    // and 775712 remain; later blocks take 524288 and then 251424. Without WAVF_STREAMED,
    // `remaining` is ignored by SFX_ReadStreamBlock.
    if (dataSize > kStreamBlockBytes) {
        wave->remaining = static_cast<int32_t>(dataSize - kStreamBlockBytes);
        wave->flags |= WAVF_STREAMED;
    }
    wave->rate = static_cast<uint16_t>(SYS_GetLE32(h + 24));
    // Empty data gives a valid wave without a buffer set; SFX_PlayOnChannel starts nothing for it.
    if (wave->bufferLength == 0)
        return wave;
    // For a streamed file this is 44 + 524288 = 524332, where SFX_ReadStreamBlock goes on.
    wave->nextPosition = kWavHeaderBytes + wave->bufferLength;
    if (!fill_buffer(wave, file, wave->bufferLength))
        return fail(gSampleError, wave);
    return wave;
}

// Shared by the VOC and IFF readers. The data goes into one buffer whatever its size, as this path
// does not stream. Zero bytes give a wave without a buffer set.
SFXWave* SFX_ReadRaw(FileHandle* file, uint32_t n, uint16_t waveFlags)
{
    SFXWave* wave = new_wave(waveFlags);
    if (!wave)
        return nullptr;
    wave->bufferLength = n;
    wave->totalLength = n;
    wave->blockSize = static_cast<int32_t>(n);
    // The buffer is made at this default rate; a reader that knows the file's own rate puts it
    // into the wave afterwards.
    wave->rate = kRawSampleRate;
    if (n > 0 && !fill_buffer(wave, file, n))
        return fail(gSampleError, wave);
    return wave;
}

SFXWave* SFX_ReadVoc(FileHandle* file, int64_t fileSize, uint16_t waveFlags)
{
    uint8_t h[kVocHeaderBytes];
    if (!read_exact(file, h, sizeof(h)))
        return fail(SMPE_READ);
    if (std::memcmp(h, kVocSignature, 20) != 0)
        return fail(SMPE_FORMAT);
    // The header's offset counts from the start of the file, usually 26, so the 22 bytes already
    // read are not added.
    int64_t position = 0;
    if (!skip(file, position, SYS_GetLE16(h + 20), fileSize))
        return fail(SMPE_READ);
    // Walks the blocks to the first sound block and ignores what follows it. A file without one
    // runs out of block headers and ends as SMPE_READ.
    for (;;) {
        uint8_t block[4];
        if (!read_exact(file, block, 4))
            return fail(SMPE_READ);
        position += 4;
        // The length has 24 bits, low byte first: 0x10 0x27 0x00 is 10000.
        const uint32_t length = block[1] | block[2] << 8 | block[3] << 16;
        if (block[0] == 1) {
            uint8_t sound[2];
            if (length < 2)
                return fail(SMPE_FORMAT);
            if (!read_exact(file, sound, 2))
                return fail(SMPE_READ);
            // The second byte names the packing; 0 is plain 8-bit data, and packed data is
            // refused.
            if (sound[1] != 0)
                return fail(SMPE_FORMAT);
            // `position` still stands before the two bytes just read and `length` includes them,
            // so the sum is the end of the block.
            if (position + length > fileSize)
                return fail(SMPE_READ);
            SFXWave* wave = SFX_ReadRaw(file, length - 2, waveFlags);
            if (wave) {
                wave->defaultPan = 64;
                // The first byte is a time constant: 165 gives 1000000 / 91 = 10989 Hz. It is at
                // most 255, so the divisor is at least 1.
                wave->rate = static_cast<uint16_t>(1000000 / (256 - sound[0]));
            }
            return wave;
        }
        if (block[0] == 8) {
            uint8_t extended[4];
            if (length < 4)
                return fail(SMPE_FORMAT);
            if (!read_exact(file, extended, 4))
                return fail(SMPE_READ);
            // The last byte is the channel mode; anything but 0, mono, is refused.
            if (extended[3] != 0)
                return fail(SMPE_FORMAT);
            // Skips the whole length although 4 bytes were read, since `position` was not advanced
            // for them.
            if (!skip(file, position, length, fileSize))
                return fail(SMPE_READ);
            continue;
        }
        if (!skip(file, position, length, fileSize))
            return fail(SMPE_READ);
    }
}

SFXWave* SFX_ReadIff(FileHandle* file, int64_t fileSize, uint16_t waveFlags)
{
    uint8_t h[12];
    if (!read_exact(file, h, sizeof(h)))
        return fail(SMPE_READ);
    if (std::memcmp(h, "FORM", 4) != 0 || std::memcmp(h + 8, "8SVX", 4) != 0)
        return fail(SMPE_FORMAT);
    const uint32_t formSize = SYS_GetBE32(h + 4);
    // IFF chunks are padded to even length: a form of 1001 bytes ends at 8 + 1001 + 1 = 1010.
    const int64_t formEnd = 8 + int64_t(formSize) + (formSize & 1);
    int64_t position = 12;
    // Stands when the BODY chunk comes before a VHDR or there is none.
    uint16_t rate = kRawSampleRate;
    while (position + 8 <= formEnd) {
        uint8_t chunk[8];
        if (!read_exact(file, chunk, 8))
            return fail(SMPE_READ);
        position += 8;
        const uint32_t stated = SYS_GetBE32(chunk + 4);
        const int64_t size = int64_t(stated) + (stated & 1);
        if (std::memcmp(chunk, "VHDR", 4) == 0) {
            uint8_t v[20];
            if (stated != 20)
                return fail(SMPE_FORMAT);
            if (!read_exact(file, v, 20))
                return fail(SMPE_READ);
            // Byte 15 is the compression; only uncompressed data, 0, is read.
            if (v[15] != 0)
                return fail(SMPE_FORMAT);
            rate = SYS_GetBE16(v + 12);
            position += 20;
        } else if (std::memcmp(chunk, "CHAN", 4) == 0) {
            uint8_t c[4];
            if (stated != 4)
                return fail(SMPE_FORMAT);
            if (!read_exact(file, c, 4))
                return fail(SMPE_READ);
            const uint32_t bits = SYS_GetBE32(c) & 0xf;
            // Exactly one of the low four bits may be set: 4 passes because 4 & 3 is 0, while 6,
            // left and right together, is refused because 6 & 5 is 4.
            if (bits == 0 || (bits & (bits - 1)) != 0)
                return fail(SMPE_FORMAT);
            position += 4;
        } else if (std::memcmp(chunk, "BODY", 4) == 0) {
            if (position + size > fileSize)
                return fail(SMPE_READ);
            // 8SVX samples are signed, and WAVF_SIGNED has SFX_CreateBufferSet convert them.
            // `size` includes the pad byte, so a BODY of 1001 bytes is read as 1002.
            SFXWave* wave = SFX_ReadRaw(file, static_cast<uint32_t>(size), waveFlags | WAVF_SIGNED);
            if (wave) {
                wave->defaultPan = 64;
                wave->rate = rate;
            }
            return wave;
        } else if (!skip(file, position, size, fileSize)) {
            return fail(SMPE_READ);
        }
    }
    // The form ended without a BODY chunk.
    return fail(SMPE_FORMAT);
}

// Takes the exact name and the caller's word for the kind, whether or not effects are on.
// gSampleError is not cleared here, so it tells something only when null is returned.
SFXWave* SFX_ReadSampleFile(const char* name, SampleKind kind, uint32_t loadFlags)
{
    FileHandle* file = SYS_OpenFile(name, "rb");
    if (!file)
        return fail(SMPE_NOT_FOUND);
    SFXWave* wave = read_open_file(file, kind, loadFlags);
    SYS_CloseFile(file);
    return wave;
}

SFXSample* SFX_LoadSampleFile(const char* name, uint32_t loadFlags)
{
    // gSampleError keeps its earlier value here, so null alone does not prove that a new error was
    // set.
    if (!effects_on())
        return nullptr;
    SampleKind kind;
    bool known = true;
    FileHandle* file = open_sample_file(name, &kind, &known);
    if (!file) {
        gSampleError = known ? SMPE_NOT_FOUND : SMPE_FORMAT;
        return nullptr;
    }
    gSampleError = SMPE_NONE;
    SFXWave* wave = read_open_file(file, kind, loadFlags);
    if (!wave && gSampleError == SMPE_BUFFER) {
        // The device is out of buffers: the idle samples make room, and the file is read once more.
        SFX_FreeIdleSamples();
        // The readers expect the beginning of the file, and the first attempt has moved past it.
        if (SYS_SeekFile(file, 0, SEEKF_START) == 0) {
            gSampleError = SMPE_NONE;
            wave = read_open_file(file, kind, loadFlags);
        }
    }
    SYS_CloseFile(file);
    if (!wave)
        return nullptr;
    SFXSample* sample = alloc_cleared<SFXSample>();
    if (!sample) {
        gSampleError = SMPE_MEMORY;
        SFX_FreeWave(wave);
        return nullptr;
    }
    // Must not be 0, as end times are computed by dividing by it.
    sample->rate = wave->rate ? wave->rate : kZeroRateSampleRate;
    // `pan` stays 0, which SFX_PlayOnChannel plays as centre.
    sample->volume = 255;
    sample->bytesPerSample = (wave->flags & WAVF_16BIT) ? 2 : 1;
    sample->flags = loadFlags | SMPF_WAVE;
    sample->length = static_cast<int32_t>(wave->bufferLength);
    sample->totalLength = wave->bufferLength;
    if (wave->flags & WAVF_STREAMED) {
        sample->flags |= SMPF_STREAMED;
        sample->totalLength = wave->totalLength;
    }
    sample->wave = wave;
    // A second pointer to the wave's set, not an owner. It must be renewed whenever the set is
    // replaced, as SFX_ContinueStream does.
    sample->data = wave->set;
    return sample;
}

// Makes the set and the buffer of voice 0 from `raw`. On failure the set is released again and
// wave->set is null.
int32_t SFX_CreateBufferSet(SFXWave* wave)
{
    SFXBufferSet* set = alloc_cleared<SFXBufferSet>();
    if (!set)
        return 0;
    const bool positional = (wave->flags & WAVF_3D) != 0;
    for (int k = 0; k < kBufferSetVoices; ++k) {
        // The cleared memory would read as channel 0, which is a real channel.
        set->channel[k] = -1;
        set->state[k] = static_cast<uint16_t>(
            ((wave->flags & WAVF_16BIT) ? SFXB_16BIT : 0) | (positional ? SFXB_3D : 0));
    }
    // Moves signed bytes to the unsigned range the device expects: -128 becomes 0, 0 becomes 128,
    // 127 becomes 255. This is done in place, so a second call on the same data would turn it
    // back.
    if (wave->flags & WAVF_SIGNED)
        for (uint32_t i = 0; i < wave->bufferLength; ++i)
            wave->raw[i] = static_cast<uint8_t>(wave->raw[i] - 128);
    SoundBufferDesc desc = {};
    // DirectSound does not combine 3-D control with pan control, so a positional buffer asks for
    // volume and 3-D alone.
    desc.flags = positional && gListener
        ? DSBCAPS_CTRLVOLUME | DSBCAPS_CTRL3D | DSBCAPS_STATIC
        : DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY | DSBCAPS_LOCSOFTWARE | DSBCAPS_STATIC;
    desc.bytes = wave->bufferLength;
    desc.rate = wave->rate ? wave->rate : kZeroRateSampleRate;
    desc.bits = (wave->flags & WAVF_16BIT) ? 16 : 8;
    set->bytes = wave->bufferLength;
    // Counted before the buffer exists, so that SFX_ReleaseWaveBuffers, which subtracts the same
    // size, also balances a failure below.
    gSoundBufferBytes += set->bytes;
    set->buffers[0] = gSound->createBuffer(&desc, wave->raw);
    wave->set = set;
    bool good = set->buffers[0] && gSound->setVolume(set->buffers[0], 0);
    // Without a listener the buffer was made without 3-D control, and a positional wave then
    // counts as failed.
    if (good && positional)
        good = set->has3D[0] = (desc.flags & DSBCAPS_CTRL3D) != 0;
    else if (good)
        good = gSound->setPan(set->buffers[0], 0);
    if (!good) {
        SFX_ReleaseWaveBuffers(wave);
        return 0;
    }
    return 1;
}

int32_t SFX_ReadStreamBlock(SFXWave* wave, FileHandle* file)
{
    if (!(wave->flags & WAVF_STREAMED) || wave->remaining <= 0)
        return 0;
    if (SYS_SeekFile(file, static_cast<int32_t>(wave->nextPosition), SEEKF_START) != 0) {
        gSampleError = SMPE_READ;
        return 0;
    }
    if (wave->remaining < wave->blockSize)
        wave->blockSize = wave->remaining;
    wave->remaining -= wave->blockSize;
    // The old block goes before the new one is made, so the two do not take device memory
    // together. This also stops its voices and unbinds their channels.
    SFX_ReleaseWaveBuffers(wave);
    // A last, shorter block leaves silence, not the previous block's bytes, behind it.
    if (!fill_buffer(wave, file, static_cast<uint32_t>(wave->blockSize)))
        return 0;
    wave->nextPosition += static_cast<uint32_t>(wave->blockSize);
    return 1;
}

// Loads the next block into the same sample; starting it is left to the caller. Just ".wav" is
// tried as a suffix because no other format streams.
int32_t SFX_ContinueStream(SFXSample* sample, const char* name)
{
    if (!effects_on() || !(sample->flags & SMPF_STREAMED) || !sample->wave || sample->wave->remaining <= 0)
        return 0;
    FileHandle* file = SYS_OpenFile(name, "rb");
    if (!file)
        file = SYS_OpenFile((std::string(name) + ".wav").c_str(), "rb");
    if (!file)
        return 0;
    const int32_t done = SFX_ReadStreamBlock(sample->wave, file);
    SYS_CloseFile(file);
    // Renewed even after a failure, since the old set may already be freed.
    sample->data = sample->wave->set;
    if (!done)
        return 0;
    // The scheduler computes the block's end time from this length, which is shorter for the last
    // block.
    sample->length = sample->wave->blockSize;
    return 1;
}

// Detaches the set from the hardware slots before freeing it, or a slot would keep a pointer to
// freed memory. A slot that has since been given to another set is left alone.
void SFX_ReleaseWaveBuffers(SFXWave* wave)
{
    SFXBufferSet* set = wave->set;
    if (!set)
        return;
    for (int k = kBufferSetVoices - 1; k >= 0; --k) {
        const int16_t channel = set->channel[k];
        if (channel >= 0 && channel < kHardwareSlots && gHardwareSlots[channel].set == set)
            gHardwareSlots[channel] = {};
        if (SoundBuffer* buffer = set->buffers[k]) {
            gSound->stop(buffer);
            gSound->releaseBuffer(buffer);
        }
    }
    gSoundBufferBytes -= set->bytes;
    SYS_FreeMem(set, sizeof(SFXBufferSet));
    wave->set = nullptr;
}

// `raw` is normally null here, as fill_buffer frees it itself.
void SFX_FreeWave(SFXWave* wave)
{
    SFX_ReleaseWaveBuffers(wave);
    if (wave->raw)
        SYS_FreeMem(wave->raw, wave->bufferLength);
    SYS_FreeMem(wave, sizeof(SFXWave));
}

// Frees the sample with its wave and buffers, but does not unlink it from the sample list; the
// caller must do that.
void SFX_FreeSampleRecord(SFXSample* sample)
{
    if (!sample)
        return;
    if (sample->wave)
        SFX_FreeWave(sample->wave);
    SYS_FreeMem(sample, sizeof(SFXSample));
}
