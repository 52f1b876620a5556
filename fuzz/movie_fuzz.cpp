// Movie files: the input is opened as a movie from memory on the FFmpeg media device with video and
// sound, then played through the movie streams on the recording sound device into a 16-bit bitmap for a
// bounded number of frames, seeking once on the way. Nothing may crash or write outside the bitmap.

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_common.h"
#include "graphics2d/services.h"
#include "platform/dsound/recording_dsound.h"
#include "platform/media/media.h"
#include "sound/services.h"
#include "system/services.h"

namespace {

int64_t gNow = 0;
RBM* gTarget = nullptr;

void set_up_once()
{
    static bool done = false;
    if (done)
        return;
    recording_sound_reset();
    if (!gSound->open(nullptr, 44100))
        __builtin_trap();
    gMedia = &kFfmpegMedia;
    gMovieClock = [] { return gNow; };
    gTarget = RBM_AllocBitmap(64, 48, 16, RBMF_CHUNKY | RBMF_16BIT | RBMF_NOMASK);
    if (!gTarget)
        __builtin_trap();
    done = true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    set_up_once();
    set_fuzz_file("mov/f.dat", data, size);
    MOVStream* s = MOV_OpenStream("mov/f.dat", 0);
    if (s) {
        gNow = 0;
        int32_t r = MOV_SeekStream(s, 0, 0, 0);
        for (int step = 0; r == 1 && step < 64; ++step) {
            if (step == 20)
                MOV_SeekStream(s, 0, 0, 100);
            if (s->sound)
                while (recorded_stream(s->sound)->processed < recorded_stream(s->sound)->queued.size())
                    recording_sound_process_block(s->sound);
            gNow += 40000;
            r = MOV_UpdateStream(s, gTarget);
        }
        MOV_CloseStream(s);
    }
    recording_sound().streams.clear();
    set_fuzz_file("mov/f.dat", "", 0);
    return 0;
}
