/*
 * Refuses every movie, so callers meet a failed open instead of a null table.
 */
#include "platform/media/media.h"

// Reading audio answers -1, since 0 would mean the end.
const PlatformMedia kNullMedia = {
    [](const char*, bool, bool) -> MediaFile* { return nullptr; },
    [](MediaFile*) {},
    [](MediaFile*, MediaInfo* info) { *info = {}; },
    [](MediaFile*, int64_t*) { return MEDIA_FAILED; },
    [](MediaFile*) { return false; },
    [](MediaFile*, const DDPixelFormat*, MediaPicture*) { return false; },
    [](MediaFile*, int16_t*, uint32_t) { return -1; },
    [](MediaFile*, int64_t) { return false; },
};
// Set from the start, so calls work before another back end is installed.
const PlatformMedia* gMedia = &kNullMedia;
