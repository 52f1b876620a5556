/*
 * Refuses every decode and resample and leaves the target untouched; gImages points here until
 * another table is installed.
 */
#include "platform/image/image.h"

namespace {

bool null_decode(std::span<const uint8_t>, PictureFormat, RgbPicture*)
{
    return false;
}

bool null_resample(const RgbPicture&, int32_t, int32_t, RgbPicture*)
{
    return false;
}

} // namespace

const PlatformImages kNullImages = {null_decode, null_resample};
const PlatformImages* gImages = &kNullImages;
