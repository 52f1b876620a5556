#pragma once
// JPEG pictures through libjpeg-turbo's TurboJPEG.

#include <string>

#include "tools/images/picture.h"

namespace images {

struct JpegOptions {
    int quality = 90;
    bool grey = false; // one channel: the picture's luminance
    bool subsample = false; // 4:2:0 chroma; else 4:4:4
};

std::string WriteJpeg(const Picture& picture, const JpegOptions& options = {});

} // namespace images
