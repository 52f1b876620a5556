// JPEG pictures through the TurboJPEG back end: every input is loaded as 24-, 16- and 32-bit bitmaps.

#include <cstddef>
#include <cstdint>

#include "fuzz/picture_fuzz.h"
#include "graphics2d/image_loader.h"
#include "platform/jpeg/jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gJpeg = &kTurboJpeg;
    read_picture(data, size, "fuzz.jpg", [] {
        static constexpr uint32_t kRequests[] = {RBMF_CHUNKY | RBMF_24BIT | RBMF_OWNPALETTE,
            RBMF_CHUNKY | RBMF_16BIT | RBMF_OWNPALETTE, RBMF_CHUNKY | RBMF_32BIT | RBMF_OWNPALETTE};
        for (uint32_t flags : kRequests)
            RBM_FreeBitmap(RBM_LoadImage("fuzz.jpg", flags));
    });
    return 0;
}
