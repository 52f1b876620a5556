#include <turbojpeg.h>

#include "platform/jpeg/jpeg.h"

namespace {

// One decompressor serves every call; the program is single-threaded.
tjhandle decompressor()
{
    static tjhandle handle = tjInitDecompress();
    return handle;
}

bool tj_read_header(const uint8_t* data, size_t size, JpegInfo* info)
{
    tjhandle handle = decompressor();
    if (!handle || !data || size == 0 || size > 0xffffffffu)
        return false;
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(
            handle, data, static_cast<unsigned long>(size), &width, &height, &subsampling, &colourspace)
        != 0)
        return false;
    if (colourspace == TJCS_CMYK || colourspace == TJCS_YCCK)
        return false;
    info->width = width;
    info->height = height;
    info->channels = colourspace == TJCS_GRAY ? 1 : 3;
    return true;
}

bool tj_decode_bgr(
    const uint8_t* data, size_t size, uint8_t* pixels, int32_t width, int32_t pitch, int32_t height)
{
    tjhandle handle = decompressor();
    if (!handle || size > 0xffffffffu)
        return false;
    return tjDecompress2(
               handle, data, static_cast<unsigned long>(size), pixels, width, pitch, height, TJPF_BGR, 0)
        == 0;
}

} // namespace

const PlatformJpeg kTurboJpeg = {tj_read_header, tj_decode_bgr};
