// Packed bitmap files: every input is read with the requests of each stored format.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/picture_fuzz.h"
#include "graphics2d/ilbm_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Inputs get the magic so that the mutations go into the records.
    std::string file = "PACK";
    file.append(reinterpret_cast<const char*>(data), size);
    read_picture(reinterpret_cast<const uint8_t*>(file.data()), file.size(), "fuzz.pck", [] {
        static constexpr uint32_t kRequests[] = {RBMF_CHUNKY | RBMF_OWNPALETTE, RBMF_OWNPALETTE,
            RBMF_CHUNKY | RBMF_OWNPALETTE | RBMF_16BIT, RBMF_CHUNKY | RBMF_OWNPALETTE | RBMF_KEEPLAYOUT,
            RBMF_CHUNKY | RBMF_VIEW | RBMF_KEEPLAYOUT, RBMF_INTERLEAVED | RBMF_OWNPALETTE | RBMF_REMAP};
        for (uint32_t flags : kRequests)
            RBM_FreeBitmap(RBM_ReadBitmapFile("fuzz.pck", flags));
    });
    return 0;
}
