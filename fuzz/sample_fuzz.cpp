// Sample files: the input is read as "f.wav", "f.voc" and "f.iff" in turn, on the recording sound
// device. A sample that loads must hold a buffer of exactly its length; a streamed WAV is read block by
// block to its end; every load, failed or not, must give back all it took, sound buffers included.

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_common.h"
#include "platform/dsound/recording_dsound.h"
#include "sound/services.h"
#include "system/services.h"

namespace {

void set_up_once()
{
    static bool done = false;
    if (done)
        return;
    fuzz_open_system_base();
    recording_sound_reset();
    if (!SFX_OpenAudioDevice(AUDF_EFFECTS | AUDF_3D))
        __builtin_trap();
    done = true;
}

void check(SFXSample* sample, const char* name)
{
    if (!sample)
        return;
    for (int block = 0; block < 8; ++block) {
        if (sample->length < 0 || (sample->length > 0 && !sample->data))
            __builtin_trap();
        if (sample->data) {
            const RecordedBuffer* b = recorded_buffer(sample->data->buffers[0]);
            if (b->data->size() != sample->wave->bufferLength || uint32_t(sample->length) > b->data->size())
                __builtin_trap();
        }
        if (!SFX_ContinueStream(sample, name))
            break;
    }
    SFX_FreeSampleRecord(sample);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    set_up_once();
    recording_sound().buffers.clear();
    const uint64_t before = fuzz_held_bytes();
    for (const char* name : {"f.wav", "f.voc", "f.iff"}) {
        set_fuzz_file(name, data, size);
        check(SFX_LoadSampleFile(name, LOADF_3D), name);
        check(SFX_LoadSampleFile(name, 0), name);
        set_fuzz_file(name, "", 0);
    }
    fuzz_check_given_back(before);
    fuzz_check(gSoundBufferBytes == 0);
    return 0;
}
