// Raw bitmap files: every input is read with the requests of each stored format.

#include <cstddef>
#include <cstdint>

#include "fuzz/picture_fuzz.h"
#include "graphics2d/ilbm_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The other formats' magics go to their own readers.
    if (size >= 4 && (data[0] == 'F' || data[0] == 'L' || data[0] == 'P'))
        return 0;
    read_picture(data, size, "fuzz.rbm", [] {
        static constexpr uint32_t kRequests[] = {RBMF_CHUNKY | RBMF_OWNPALETTE, RBMF_OWNPALETTE,
            RBMF_CHUNKY | RBMF_OWNPALETTE | RBMF_16BIT, RBMF_CHUNKY | RBMF_OWNPALETTE | RBMF_KEEPLAYOUT,
            RBMF_CHUNKY | RBMF_VIEW | RBMF_KEEPLAYOUT, RBMF_INTERLEAVED | RBMF_OWNPALETTE | RBMF_REMAP};
        for (uint32_t flags : kRequests)
            RBM_FreeBitmap(RBM_ReadBitmapFile("fuzz.rbm", flags));
    });
    return 0;
}
