// IFF ILBM pictures: every input is read as 8-bit, planar, interleaved and true-colour bitmaps, and the
// images of a LIST are walked.

#include <cstddef>
#include <cstdint>

#include "fuzz/picture_fuzz.h"
#include "graphics2d/ilbm_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Only IFF files reach this reader.
    if (size < 4 || !(data[0] == 'F' || data[0] == 'L'))
        return 0;
    read_picture(data, size, "fuzz.iff", [] {
        static constexpr uint32_t kRequests[] = {RBMF_CHUNKY | RBMF_OWNPALETTE, RBMF_OWNPALETTE,
            RBMF_INTERLEAVED, RBMF_CHUNKY | RBMF_16BIT, RBMF_CHUNKY | RBMF_24BIT | RBMF_KEEPLAYOUT,
            RBMF_CHUNKY | RBMF_32BIT, RBMF_CHUNKY | RBMF_VIEW | RBMF_PENS16 | RBMF_ROWTABLES};
        for (uint32_t flags : kRequests)
            RBM_FreeBitmap(RBM_ReadBitmapFile("fuzz.iff", flags));
        gIffImageNumber = 1;
        RBM_FreeBitmap(RBM_ReadBitmapFile("fuzz.iff", RBMF_CHUNKY | RBMF_SUBIMAGE));
        gIffImageNumber = 0;
    });
    return 0;
}
