/*
 * Answers false to header and decode calls without writing to the caller's info or pixels.
 */
#include "platform/jpeg/jpeg.h"

namespace {

bool no_header(const uint8_t*, size_t, JpegInfo*)
{
    return false;
}

bool no_decode(const uint8_t*, size_t, uint8_t*, int32_t, int32_t, int32_t)
{
    return false;
}

} // namespace

const PlatformJpeg kNullJpeg = {no_header, no_decode};
const PlatformJpeg* gJpeg = &kNullJpeg;
