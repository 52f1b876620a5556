#include <turbojpeg.h>

#include "platform/jpeg/jpeg.h"

namespace {

// One decompressor serves every call (the program is single-threaded). A failed call can leave it in a
// state that refuses the next picture, so it is made afresh after every failure.
tjhandle gHandle = nullptr;

tjhandle decompressor()
{
    if (!gHandle)
        gHandle = tjInitDecompress();
    return gHandle;
}

bool failed()
{
    if (gHandle)
        tjDestroy(gHandle);
    gHandle = nullptr;
    return false;
}

bool tj_read_header(const uint8_t* data, size_t size, JpegInfo* info)
{
    tjhandle handle = decompressor();
    if (!handle || !data || size == 0 || size > 0xffffffffu)
        return false;
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    const unsigned long length = static_cast<unsigned long>(size);
    if (tjDecompressHeader3(handle, data, length, &width, &height, &subsampling, &colourspace) != 0)
        return failed();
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
    const unsigned long length = static_cast<unsigned long>(size);
    if (tjDecompress2(handle, data, length, pixels, width, pitch, height, TJPF_BGR, 0) != 0)
        return failed();
    return true;
}

} // namespace

const PlatformJpeg kTurboJpeg = {tj_read_header, tj_decode_bgr};
